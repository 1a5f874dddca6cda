/* Added to the default link of each run-time library.

   The routines whose trailers hold addresses (section zar_trailed_code) are laid after all other
   code of the library, and their trailers in relocated read-only data (RELRO), as the catch-all
   trailer is: a trailer in the code would make the code carry relocations, and the loader would
   make all of it writable and read-only again, and copy the pages it writes, at every start.
   Each such routine's pair then runs from its code to its trailer over nothing but other such
   routines and data; the module lays the pairs of these routines last routine first, so that
   the first pair that holds an address is that routine's own. A library with many such
   routines spread over several objects names each routine's sections by a key: its code goes
   in zar_trailed_code.<key>, its trailer in zar_trailers.<trailer key> and its pair in
   zar_ranges.<trailer key>, each sorted by name, where the trailer key sorts the other way; so
   the trailers lie in the opposite order of the code, and the last address before a trailer
   is also found as its own routine's. Keyed routines count as laid after the others: their
   code follows, their trailers and pairs come first. (Code of other section names
   that a link places as orphans would land beside it: the run time's own code has none.)

   One byte of data after .bss, so that the zero-filled part of the writable segment is laid in
   the file. The dynamic loader then maps the segment once, with no separate anonymous mapping
   for the part past the file's data: one system call less a library at every start.

   Large tables that a start touches little or not at all (section zar_cold_data) come after
   all other data, so that the small variables every start writes share fewer pages: each page
   written is a copy of the file's page. */
SECTIONS { zar_trailed_code : { *(zar_trailed_code) *(SORT_BY_NAME(zar_trailed_code.*)) } } INSERT AFTER .fini;
SECTIONS { zar_trailers : { *(SORT_BY_NAME(zar_trailers.*)) } } INSERT BEFORE .data.rel.ro;
SECTIONS {
  zar_ranges : {
    PROVIDE_HIDDEN(__start_zar_ranges = .);
    *(SORT_BY_NAME(zar_ranges.*)) *(zar_ranges)
    PROVIDE_HIDDEN(__stop_zar_ranges = .);
  }
} INSERT AFTER .data;
/* A module without a language control block of its own registers its pairs, and the catch-all
   pair after them, in a block of 1024 (core/startup/module_start.cpp): more would leave the
   whole module unregistered at its start. */
ASSERT(SIZEOF(zar_ranges) <= 1023 * 8, "zar_ranges: more procedure pairs than a module information block holds");
SECTIONS { zar_cold_data : { *(zar_cold_data) } } INSERT AFTER .bss;
SECTIONS { .zar_data_end : { BYTE(0) } } INSERT AFTER .bss;
