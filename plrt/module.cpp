// PLRTLIB: the PL/I run-time library.
