/* Uses the host through semihosting: console output and a host file that it
   writes, reads back and closes. */
#include <stdio.h>
#include <string.h>

int main(void)
{
    static const char message[] = "written by the target";
    char text[64] = "";
    printf("Hello from the target, %d\n", 42);

    FILE* file = fopen("semihosting.txt", "w");
    if (!file || fwrite(message, 1, strlen(message), file) != strlen(message) || fclose(file) != 0) {
        printf("Writing the host file failed\n");
        return 1;
    }
    file = fopen("semihosting.txt", "r");
    if (!file) {
        printf("Opening the host file failed\n");
        return 1;
    }
    const size_t n = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    printf("Read back %u bytes: %s\n", (unsigned)n, text);
    return 0;
}
