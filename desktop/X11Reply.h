#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// A reply of the X server, freed as the client library wants.
template <typename T> using TX11Reply = std::unique_ptr<T, decltype(&std::free)>;

// What a request's reply function ReplyOf gives for Cookie, its error dropped: null for an
// error, such as a window that is gone.
template <typename T, typename C, typename F>
TX11Reply<T> X11Answer(xcb_connection_t *Connection, C Cookie, F ReplyOf)
{
    xcb_generic_error_t *Error = nullptr;
    TX11Reply<T> Result(ReplyOf(Connection, Cookie, &Error), &std::free);
    std::free(Error);
    return Result;
}
