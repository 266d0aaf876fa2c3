/* The write routine of console_io.S and a line printer on it. */
#ifndef CONSOLE_IO_H
#define CONSOLE_IO_H

int console_write(int fd, const void *buf, int len);
/* Referenced so the linker keeps the table the tools look for. */
extern void *console_io_table[];

static inline void say(const char *s)
{
    int n = 0;
    (void)console_io_table;
    while (s[n])
        n++;
    console_write(1, s, n);
}

#endif
