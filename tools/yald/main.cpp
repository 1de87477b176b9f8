// The command-line host (placeholder until the host lands).
#include <stdio.h>

int main()
{
    puts("yald");
    return 0;
}
