#pragma once

#include "desktop/WorkAreas.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QTimer>

#include <xcb/xcb.h>

#include <array>
#include <memory>
#include <vector>

// What the X server tells of the room the panels keep on the screen of Qt's connection: the
// struts of the windows the window manager lists (_NET_CLIENT_LIST), or, where none lists
// them, of the root window's mapped children; and the work area of each monitor where the
// window manager tells them itself (_GTK_WORKAREAS_D<current desktop>).
//
// It reads without waiting for the server: the questions of a step go out together, and the
// answers are taken once they are all in, which the event loop looks at every few
// milliseconds. It reads again whenever the server tells of a change: a listed window's
// strut, the list, the current desktop, the window manager's areas, a window mapped or
// gone.
class TX11Panels : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // The panels of the screen Qt's X connection shows; null where Qt has no X connection
    // (Wayland, the offscreen platform).
    static std::unique_ptr<TX11Panels> ForThisDisplay();

    TX11Panels(xcb_connection_t *Connection, xcb_window_t Root);
    ~TX11Panels() override;
    TX11Panels(const TX11Panels &) = delete;
    TX11Panels &operator=(const TX11Panels &) = delete;

    // Whether a whole reading is in.
    bool Known() const { return FKnown; }
    // The root window's size: the struts count from its edges.
    QSize RootSize() const { return FRootSize; }
    // The struts of the panels on the screen.
    const QList<TStrut> &Struts() const { return FStruts; }
    // The work areas the window manager tells for its monitors; none where it tells none.
    const QList<QRect> &WindowManagerAreas() const { return FAreas; }

    bool nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *Result) override;

Q_SIGNALS:
    // A reading found something other than the last one.
    void Changed();

private:
    enum class TStep
    {
        Idle,
        Atoms,
        Root,
        Windows,
        Areas,
    };
    // What is asked of one window: its map state and the events this connection selected on
    // it, and its two struts.
    struct TWindowQuestions
    {
        xcb_window_t Window;
        xcb_get_window_attributes_cookie_t Attributes;
        xcb_get_property_cookie_t Partial;
        xcb_get_property_cookie_t Whole;
    };

    // Starts a reading, or another one after the one that runs.
    void Read();
    // The questions of a step have gone out: a last one marks their end.
    void Asked(TStep Step);
    void Poll();
    // Every answer of the step is in.
    void Answered();
    // Takes the answers of the step that ran out of time unread.
    void Discard();

    void AskAtoms();
    void TakeAtoms();
    void AskRoot();
    void TakeRoot();
    void AskWindows();
    void TakeWindows();
    void AskAreas();
    void TakeAreas();
    void Finish();

    xcb_connection_t *FConnection;
    xcb_window_t FRoot;

    // The atoms: the window manager's list of windows, the current desktop, the two struts,
    // the work area of the whole screen; and the window manager's areas of the current
    // desktop, with that desktop.
    enum TAtom
    {
        ClientList,
        CurrentDesktop,
        StrutPartial,
        Strut,
        WorkArea,
        AtomCount,
    };
    std::array<xcb_atom_t, AtomCount> FAtoms{};
    bool FInterned = false;
    xcb_atom_t FAreasAtom = XCB_ATOM_NONE;
    uint32_t FAreasDesktop = 0;
    bool FAreasAsked = false;

    // The reading under way.
    TStep FStep = TStep::Idle;
    bool FAgain = false;
    QTimer FPoll;
    QElapsedTimer FAskedAt;
    xcb_get_input_focus_cookie_t FMarker{};
    std::array<xcb_intern_atom_cookie_t, AtomCount> FAtomQuestions{};
    xcb_get_geometry_cookie_t FGeometryQuestion{};
    xcb_get_window_attributes_cookie_t FRootAttributesQuestion{};
    xcb_get_property_cookie_t FClientListQuestion{};
    xcb_get_property_cookie_t FDesktopQuestion{};
    xcb_query_tree_cookie_t FTreeQuestion{};
    std::vector<TWindowQuestions> FWindowQuestions;
    xcb_intern_atom_cookie_t FAreasAtomQuestion{};
    bool FAreasAtomAsked = false;
    xcb_get_property_cookie_t FAreasQuestion{};
    // What the reading found so far.
    QSize FReadRootSize;
    bool FReadListed = false;
    uint32_t FReadDesktop = 0;
    std::vector<xcb_window_t> FReadWindows;
    QList<TStrut> FReadStruts;
    QSet<xcb_window_t> FReadWatched;
    QList<QRect> FReadAreas;

    // What the last whole reading found.
    bool FKnown = false;
    // The window manager lists its windows: their struts count, not the root's children's.
    bool FListed = false;
    QSize FRootSize;
    QList<TStrut> FStruts;
    QList<QRect> FAreas;
    // The windows whose changes this connection follows.
    QSet<xcb_window_t> FWatched;
};
