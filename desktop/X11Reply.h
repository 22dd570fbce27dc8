#pragma once

#include <QList>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// What the program's readers of the X server share: its replies, the atoms they name, the
// 32-bit properties they read and the events they add to a window's.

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

// The questions for the atoms of Names, all sent before any answer is waited for.
template <std::size_t N>
std::array<xcb_intern_atom_cookie_t, N> AskAtoms(xcb_connection_t *Connection,
                                                 const std::array<const char *, N> &Names)
{
    std::array<xcb_intern_atom_cookie_t, N> Cookies{};
    for (std::size_t I = 0; I < N; ++I) {
        Cookies[I] =
            xcb_intern_atom(Connection, 0, static_cast<uint16_t>(std::strlen(Names[I])), Names[I]);
    }
    return Cookies;
}

// The atoms AskAtoms asked for; XCB_ATOM_NONE where the server gave none.
template <std::size_t N>
std::array<xcb_atom_t, N> TakeAtoms(xcb_connection_t *Connection,
                                    const std::array<xcb_intern_atom_cookie_t, N> &Cookies)
{
    std::array<xcb_atom_t, N> Atoms{};
    for (std::size_t I = 0; I < N; ++I) {
        const auto Interned =
            X11Answer<xcb_intern_atom_reply_t>(Connection, Cookies[I], xcb_intern_atom_reply);
        Atoms[I] = Interned ? Interned->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return Atoms;
}

// The atoms of Names, in one round trip.
template <std::size_t N>
std::array<xcb_atom_t, N> X11Atoms(xcb_connection_t *Connection,
                                   const std::array<const char *, N> &Names)
{
    return TakeAtoms(Connection, AskAtoms(Connection, Names));
}

// The 32-bit values (atoms, windows, numbers) of a property of type Type; none when it is
// missing or of another kind.
QList<std::uint32_t> Values32(const xcb_get_property_reply_t *Property, xcb_atom_t Type);

// Adds Events to the events the program selects on Window, Selected now: what was selected
// stays, whoever in the program chose it (Qt or another watch). Returns whether anything was
// added. A window gone meanwhile is passed over without a word.
bool AddEvents(xcb_connection_t *Connection, xcb_window_t Window, std::uint32_t Selected,
               std::uint32_t Events);

// The same for a window whose selected events are still to be read from the server.
void AddEvents(xcb_connection_t *Connection, xcb_window_t Window, std::uint32_t Events);
