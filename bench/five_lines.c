/* The start-up baseline for the driver: a C program that prints five lines. */
#include <stdio.h>

int main(void) {
    for (int i = 0; i < 5; ++i) {
        printf("%c ~ %f; P(%f) - P_infty = %f\n", 'a' + i, 1.0, 1.0, -0.0);
    }
    return 0;
}
