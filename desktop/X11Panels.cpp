#include "desktop/X11Panels.h"

#include "base/Error.h"
#include "desktop/X11Reply.h"
#include "desktop/X11Window.h"

#include <QCoreApplication>

#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

TX11Reply<xcb_get_property_reply_t> PropertyAnswer(xcb_connection_t *Connection,
                                                   xcb_get_property_cookie_t Cookie)
{
    return X11Answer<xcb_get_property_reply_t>(Connection, Cookie, xcb_get_property_reply);
}

// The longest list of windows or areas read, in 32-bit values: far more than any desktop has.
constexpr uint32_t LongestList = 16384;

// How long the answers of one step may take before the reading is given up; the next change
// reads anew.
constexpr qint64 AnswerDeadlineMs = 5000;

// The events the panels are followed by: their properties, and their mapping and end.
constexpr uint32_t PanelEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

bool Differ(const QList<TStrut> &A, const QList<TStrut> &B)
{
    return !std::is_permutation(A.begin(), A.end(), B.begin(), B.end());
}

} // namespace

std::unique_ptr<TX11Panels> TX11Panels::ForThisDisplay()
{
    xcb_connection_t *Connection = QtX11Connection();
    const xcb_window_t Root = QtX11RootWindow();
    if (Connection == nullptr || Root == XCB_WINDOW_NONE) {
        return nullptr;
    }
    return std::make_unique<TX11Panels>(Connection, Root);
}

TX11Panels::TX11Panels(xcb_connection_t *Connection, xcb_window_t Root)
    : FConnection(Connection), FRoot(Root)
{
    FPoll.setSingleShot(true);
    FPoll.callOnTimeout(this, [this] { Guarded([this] { Poll(); }); });
    QCoreApplication::instance()->installNativeEventFilter(this);
    Read();
}

TX11Panels::~TX11Panels()
{
    if (FStep != TStep::Idle) {
        Discard();
    }
}

bool TX11Panels::nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *)
{
    if (EventType != "xcb_generic_event_t" || !FInterned) {
        return false;
    }
    const auto *Event = static_cast<const xcb_generic_event_t *>(Message);
    // A listed window mapped, unmapped, gone or reparented tells of a change; so does a
    // child of the root window, where no window manager lists the windows.
    const auto Counts = [this](const auto *Notify) {
        return FWatched.contains(Notify->window) || (!FListed && Notify->event == FRoot);
    };
    bool Changed = false;
    switch (Event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *Notify = reinterpret_cast<const xcb_property_notify_event_t *>(Event);
        if (Notify->window == FRoot) {
            Changed = Notify->atom == FAtoms[ClientList] ||
                      Notify->atom == FAtoms[CurrentDesktop] || Notify->atom == FAtoms[WorkArea] ||
                      (Notify->atom == FAreasAtom && FAreasAtom != XCB_ATOM_NONE);
        } else {
            Changed = FWatched.contains(Notify->window) &&
                      (Notify->atom == FAtoms[StrutPartial] || Notify->atom == FAtoms[Strut]);
        }
        break;
    }
    case XCB_MAP_NOTIFY:
        Changed = Counts(reinterpret_cast<const xcb_map_notify_event_t *>(Event));
        break;
    case XCB_UNMAP_NOTIFY:
        Changed = Counts(reinterpret_cast<const xcb_unmap_notify_event_t *>(Event));
        break;
    case XCB_DESTROY_NOTIFY:
        Changed = Counts(reinterpret_cast<const xcb_destroy_notify_event_t *>(Event));
        break;
    case XCB_REPARENT_NOTIFY:
        Changed = Counts(reinterpret_cast<const xcb_reparent_notify_event_t *>(Event));
        break;
    default:
        break;
    }
    if (Changed) {
        Guarded([this] { Read(); });
    }
    // Qt handles the event as ever.
    return false;
}

void TX11Panels::Read()
{
    if (FStep != TStep::Idle) {
        FAgain = true;
        return;
    }
    FAgain = false;
    if (FInterned) {
        AskRoot();
    } else {
        AskAtoms();
    }
}

void TX11Panels::Asked(TStep Step)
{
    FStep = Step;
    // The server answers in the order it was asked: once the answer to this cheap question is
    // in, so are all of the step's.
    FMarker = xcb_get_input_focus(FConnection);
    xcb_flush(FConnection);
    FAskedAt.start();
    // A local server answers within a millisecond or two.
    FPoll.start(1);
}

void TX11Panels::Poll()
{
    void *Reply = nullptr;
    xcb_generic_error_t *Error = nullptr;
    if (xcb_poll_for_reply(FConnection, FMarker.sequence, &Reply, &Error) != 0) {
        std::free(Reply);
        std::free(Error);
        Answered();
        return;
    }
    if (FAskedAt.elapsed() > AnswerDeadlineMs) {
        // The server does not answer: the reading is given up, what was known stays.
        Discard();
        FStep = TStep::Idle;
        return;
    }
    // Looked at less often the longer the answers take.
    FPoll.start(std::min(2 * FPoll.interval(), 50));
}

void TX11Panels::Answered()
{
    switch (FStep) {
    case TStep::Atoms:
        TakeAtoms();
        AskRoot();
        break;
    case TStep::Root:
        TakeRoot();
        AskWindows();
        break;
    case TStep::Windows:
        TakeWindows();
        if (FAreasAtom != XCB_ATOM_NONE) {
            AskAreas();
        } else {
            Finish();
        }
        break;
    case TStep::Areas:
        TakeAreas();
        Finish();
        break;
    case TStep::Idle:
        break;
    }
}

void TX11Panels::Discard()
{
    const auto Drop = [this](unsigned Sequence) { xcb_discard_reply(FConnection, Sequence); };
    switch (FStep) {
    case TStep::Atoms:
        for (const xcb_intern_atom_cookie_t &Cookie : FAtomQuestions) {
            Drop(Cookie.sequence);
        }
        break;
    case TStep::Root:
        Drop(FGeometryQuestion.sequence);
        Drop(FRootAttributesQuestion.sequence);
        Drop(FClientListQuestion.sequence);
        Drop(FDesktopQuestion.sequence);
        Drop(FTreeQuestion.sequence);
        break;
    case TStep::Windows:
        for (const TWindowQuestions &Questions : FWindowQuestions) {
            Drop(Questions.Attributes.sequence);
            Drop(Questions.Partial.sequence);
            Drop(Questions.Whole.sequence);
        }
        if (FAreasAtomAsked) {
            Drop(FAreasAtomQuestion.sequence);
        }
        break;
    case TStep::Areas:
        Drop(FAreasQuestion.sequence);
        break;
    case TStep::Idle:
        return;
    }
    Drop(FMarker.sequence);
    FWindowQuestions.clear();
}

void TX11Panels::AskAtoms()
{
    FAtomQuestions = ::AskAtoms<AtomCount>(FConnection, {"_NET_CLIENT_LIST", "_NET_CURRENT_DESKTOP",
                                                         "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT",
                                                         "_NET_WORKAREA"});
    Asked(TStep::Atoms);
}

void TX11Panels::TakeAtoms()
{
    FAtoms = ::TakeAtoms(FConnection, FAtomQuestions);
    FInterned = true;
}

void TX11Panels::AskRoot()
{
    FGeometryQuestion = xcb_get_geometry(FConnection, FRoot);
    FRootAttributesQuestion = xcb_get_window_attributes(FConnection, FRoot);
    FClientListQuestion = xcb_get_property(FConnection, 0, FRoot, FAtoms[ClientList],
                                           XCB_ATOM_WINDOW, 0, LongestList);
    FDesktopQuestion =
        xcb_get_property(FConnection, 0, FRoot, FAtoms[CurrentDesktop], XCB_ATOM_CARDINAL, 0, 1);
    FTreeQuestion = xcb_query_tree(FConnection, FRoot);
    Asked(TStep::Root);
}

void TX11Panels::TakeRoot()
{
    const auto Geometry =
        X11Answer<xcb_get_geometry_reply_t>(FConnection, FGeometryQuestion, xcb_get_geometry_reply);
    FReadRootSize = Geometry ? QSize(Geometry->width, Geometry->height) : FRootSize;
    const auto Attributes = X11Answer<xcb_get_window_attributes_reply_t>(
        FConnection, FRootAttributesQuestion, xcb_get_window_attributes_reply);
    const auto List = PropertyAnswer(FConnection, FClientListQuestion);
    const auto Desktop = PropertyAnswer(FConnection, FDesktopQuestion);
    const auto Tree =
        X11Answer<xcb_query_tree_reply_t>(FConnection, FTreeQuestion, xcb_query_tree_reply);

    FReadListed = List && List->type == XCB_ATOM_WINDOW && List->format == 32;
    FReadWindows.clear();
    if (FReadListed) {
        const QList<uint32_t> Listed = Values32(List.get(), XCB_ATOM_WINDOW);
        FReadWindows.assign(Listed.begin(), Listed.end());
    } else if (Tree) {
        const xcb_window_t *Children = xcb_query_tree_children(Tree.get());
        FReadWindows.assign(Children, Children + xcb_query_tree_children_length(Tree.get()));
    }
    const QList<uint32_t> DesktopValues = Values32(Desktop.get(), XCB_ATOM_CARDINAL);
    FReadDesktop = DesktopValues.isEmpty() ? 0 : DesktopValues.first();
    // The root window's properties tell of the list and of the window manager's areas; where
    // no window manager lists the windows, its children's coming and going tell of panels.
    if (Attributes) {
        AddEvents(FConnection, FRoot, Attributes->your_event_mask,
                  XCB_EVENT_MASK_PROPERTY_CHANGE |
                      (FReadListed ? 0 : uint32_t(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY)));
    }
}

void TX11Panels::AskWindows()
{
    FWindowQuestions.clear();
    FWindowQuestions.reserve(FReadWindows.size());
    for (const xcb_window_t Window : FReadWindows) {
        FWindowQuestions.push_back(
            {Window, xcb_get_window_attributes(FConnection, Window),
             xcb_get_property(FConnection, 0, Window, FAtoms[StrutPartial], XCB_ATOM_CARDINAL, 0,
                              12),
             xcb_get_property(FConnection, 0, Window, FAtoms[Strut], XCB_ATOM_CARDINAL, 0, 4)});
    }
    // The name of the window manager's areas holds the desktop's number; the atom exists only
    // where a window manager made it.
    FAreasAtomAsked = !FAreasAsked || FAreasDesktop != FReadDesktop;
    if (FAreasAtomAsked) {
        const QByteArray Name = "_GTK_WORKAREAS_D" + QByteArray::number(FReadDesktop);
        FAreasAtomQuestion =
            xcb_intern_atom(FConnection, 1, static_cast<uint16_t>(Name.size()), Name.constData());
    }
    Asked(TStep::Windows);
}

void TX11Panels::TakeWindows()
{
    FReadStruts.clear();
    FReadWatched.clear();
    bool Selected = false;
    for (const TWindowQuestions &Questions : FWindowQuestions) {
        const auto Attributes = X11Answer<xcb_get_window_attributes_reply_t>(
            FConnection, Questions.Attributes, xcb_get_window_attributes_reply);
        const auto Partial = PropertyAnswer(FConnection, Questions.Partial);
        const auto Whole = PropertyAnswer(FConnection, Questions.Whole);
        if (!Attributes) {
            // Gone meanwhile.
            continue;
        }
        FReadWatched.insert(Questions.Window);
        Selected =
            AddEvents(FConnection, Questions.Window, Attributes->your_event_mask, PanelEvents) ||
            Selected;
        if (Attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        // The partial strut, where a panel gives one, says more than the whole one.
        const QList<uint32_t> PartialValues = Values32(Partial.get(), XCB_ATOM_CARDINAL);
        const QList<uint32_t> WholeValues = Values32(Whole.get(), XCB_ATOM_CARDINAL);
        const TStrut Found = PartialValues.size() >= 12
                                 ? TStrut::FromPartial(PartialValues)
                                 : TStrut::FromWhole(WholeValues, FReadRootSize);
        if (Found.Left > 0 || Found.Right > 0 || Found.Top > 0 || Found.Bottom > 0) {
            FReadStruts.append(Found);
        }
    }
    FWindowQuestions.clear();
    if (FAreasAtomAsked) {
        const auto Interned = X11Answer<xcb_intern_atom_reply_t>(FConnection, FAreasAtomQuestion,
                                                                 xcb_intern_atom_reply);
        FAreasAtom = Interned ? Interned->atom : xcb_atom_t(XCB_ATOM_NONE);
        FAreasDesktop = FReadDesktop;
        FAreasAsked = true;
        FAreasAtomAsked = false;
    }
    FReadAreas.clear();
    // A window newly followed may have changed its strut between the question and the
    // selection of its events: it is read once more, now that it is followed.
    if (Selected) {
        FAgain = true;
    }
}

void TX11Panels::AskAreas()
{
    FAreasQuestion =
        xcb_get_property(FConnection, 0, FRoot, FAreasAtom, XCB_ATOM_CARDINAL, 0, LongestList);
    Asked(TStep::Areas);
}

void TX11Panels::TakeAreas()
{
    const auto Property = PropertyAnswer(FConnection, FAreasQuestion);
    FReadAreas.append(AreasFromValues(Values32(Property.get(), XCB_ATOM_CARDINAL)));
}

void TX11Panels::Finish()
{
    FStep = TStep::Idle;
    const bool Different = !FKnown || FRootSize != FReadRootSize || Differ(FStruts, FReadStruts) ||
                           FAreas != FReadAreas;
    FKnown = true;
    FListed = FReadListed;
    FRootSize = FReadRootSize;
    FStruts = FReadStruts;
    FAreas = FReadAreas;
    FWatched = FReadWatched;
    if (Different) {
        Q_EMIT Changed();
    }
    if (FAgain) {
        Read();
    }
}
