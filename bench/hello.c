/* The C peer of the start-up benchmark: writes the line the PL/I program's PUT LIST writes (the
 * item, the blank after a list item, and the line end of a stream file) and ends. */
#include <stdio.h>

int main(void) {
    fputs("Hello, world \r\n", stdout);
    return 0;
}
