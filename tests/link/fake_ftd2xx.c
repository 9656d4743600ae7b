/* A stand-in for the FTDI D2XX library: the device with the cable's description is
   present when FAKE_FTDI_PORT is set, and reports that number as its COM port. */
#include <stdlib.h>
#include <string.h>

static int g_closes = 0;
static int g_open = 0;

unsigned int FT_OpenEx(void* arg, unsigned int flags, void** handle) {
    const char* port = getenv("FAKE_FTDI_PORT");
    if (!port || flags != 2 || strcmp((const char*)arg, "ZR-58 Interface") != 0) return 2;
    *handle = &g_open;
    g_open = 1;
    return 0;
}

unsigned int FT_GetComPortNumber(void* handle, int* port) {
    if (handle != &g_open || !g_open) return 1;
    const char* fail = getenv("FAKE_FTDI_FAIL_PORT");
    if (fail) return 4;
    *port = atoi(getenv("FAKE_FTDI_PORT"));
    return 0;
}

unsigned int FT_Close(void* handle) {
    if (handle == &g_open) g_open = 0;
    ++g_closes;
    return 0;
}

int fake_close_count(void) { return g_closes; }
int fake_device_open(void) { return g_open; }
