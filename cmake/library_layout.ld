/* Added to the default link of each run-time library: one byte of data after .bss, so that the
   zero-filled part of the writable segment is laid in the file. The dynamic loader then maps
   the segment once, with no separate anonymous mapping for the part past the file's data: one
   system call less a library at every start. */
SECTIONS { .zar_data_end : { BYTE(0) } } INSERT AFTER .bss;
