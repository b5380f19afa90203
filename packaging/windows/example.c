/*
 * pondus.dll from C: opens the scale named in pondus.ini, shows the weights the driver posts
 * to a message-only window for a few seconds, and closes the scale.
 *
 *   MinGW:  gcc example.c -Iinclude -Llib -lpondus -o example.exe
 *   MSVC:   cl example.c /Iinclude lib\pondus.lib user32.lib
 *
 * Run it in a folder that holds pondus.ini ([config] com_port=COM3), with bin\pondus.dll
 * beside example.exe. The board family is the first argument, 0 to 4 (default 0, Zantor).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "pondus.h"

#define XON 17
#define RUN_MS 5000
#define END_TIMER 1

static LRESULT CALLBACK scaleWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SCALE_WEIGHT: {
        /* The record is the driver's, overwritten by the next frame: copy it first. */
        ScaleData data;
        memcpy(&data, (const void *)wParam, sizeof data);
        printf("weight %s  tare %s%s%s\n", data.weight, data.tare, data.stable ? "  stable" : "",
               data.net ? "  net" : "");
        fflush(stdout);
        return 0;
    }
    case WM_SCALE_LINK: {
        int32_t online;
        memcpy(&online, (const void *)wParam, sizeof online);
        printf(online ? "the port is back\n" : "the port is lost; the driver reopens it\n");
        fflush(stdout);
        return 0;
    }
    case WM_TIMER:
        if (wParam == END_TIMER) {
            KillTimer(window, END_TIMER);
            PostQuitMessage(0);
        }
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

int main(int argc, char **argv)
{
    WNDCLASSA windowClass;
    HWND window;
    MSG msg;
    int status = 0;

    setADtype(argc > 1 ? atoi(argv[1]) : AD_TYPE_ZANTOR);
    if (openScale() != 0) {
        fprintf(stderr, "cannot open the scale: %s\n", getLastOpenError());
        return 1;
    }

    /* A message-only window: never shown, it receives the driver's messages. It belongs to
     * this thread, so the message loop below hands them to scaleWindowProc. */
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = scaleWindowProc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "PondusExampleWindow";
    RegisterClassA(&windowClass);
    window = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                             NULL, windowClass.hInstance, NULL);
    if (window == NULL) {
        fprintf(stderr, "cannot create the window (error %lu)\n", GetLastError());
        exitScale();
        return 1;
    }

    /* The receive thread posts to the window; XON lets the board stream. */
    if (startScaleWnd(window) != 0 || ScaleXonOff(XON) != 0) {
        fprintf(stderr, "cannot start the weight stream\n");
        status = 1;
    } else {
        SetTimer(window, END_TIMER, RUN_MS, NULL);
        while (GetMessageA(&msg, NULL, 0, 0) > 0) {
            DispatchMessageA(&msg);
        }
    }

    stopScale();
    exitScale();
    DestroyWindow(window);
    return status;
}
