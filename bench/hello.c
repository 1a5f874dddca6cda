/* The C peer of the start-up benchmark: prints one line and ends. */
#include <stdio.h>

int main(void) {
    fputs("Hello, world\n", stdout);
    return 0;
}
