/* Asks the window with the given title to close, as a window manager's close
 * button does: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
 * (Destroying the window instead would kill the program with an X error.)
 * Exit status 0 when the message was sent, 1 when no such window exists. */

#include <stdio.h>
#include <string.h>
#include <X11/Xlib.h>

static Window FindByName(Display* pDisplay, Window window, const char* szName)
{
    char* szWindowName = NULL;
    if (XFetchName(pDisplay, window, &szWindowName) && szWindowName != NULL)
    {
        int bMatch = strcmp(szWindowName, szName) == 0;
        XFree(szWindowName);
        if (bMatch)
            return window;
    }
    Window root, parent, *pChildren = NULL;
    unsigned int nChildren = 0;
    Window found = 0;
    if (XQueryTree(pDisplay, window, &root, &parent, &pChildren, &nChildren))
    {
        for (unsigned int i = 0; i < nChildren && found == 0; ++i)
            found = FindByName(pDisplay, pChildren[i], szName);
        if (pChildren != NULL)
            XFree(pChildren);
    }
    return found;
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: sendclose WINDOW-TITLE\n");
        return 2;
    }
    Display* pDisplay = XOpenDisplay(NULL);
    if (pDisplay == NULL)
    {
        fprintf(stderr, "sendclose: no display\n");
        return 2;
    }
    Window window = FindByName(pDisplay, DefaultRootWindow(pDisplay), argv[1]);
    if (window == 0)
    {
        XCloseDisplay(pDisplay);
        return 1;
    }
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(pDisplay, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(pDisplay, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(pDisplay, window, False, NoEventMask, &event);
    XFlush(pDisplay);
    XCloseDisplay(pDisplay);
    return 0;
}
