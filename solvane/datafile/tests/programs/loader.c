/* A program whose initialised data is stored behind its code in flash and
 * copied to RAM at run time, as a linker lays out firmware: the data's load
 * address differs from where the program uses it. */
const unsigned int table[4] = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
unsigned int counter = 0x12345678u;
unsigned int zeroed[8];

void _start(void)
{
    for (;;)
        counter += table[counter & 3u] + zeroed[counter & 7u];
}
