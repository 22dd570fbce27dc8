#include "desktop/GnomeBanners.h"

#include "base/Error.h"

// GLib names a structure member "signals", which Qt's keyword would replace.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

constexpr const char *ShowBannersKey = "show-banners";

} // namespace

TGnomeBannersWatch::TGnomeBannersWatch(QObject *Parent, const QByteArray &Schema) : QObject(Parent)
{
    // The look-up reads the compiled schemas only; without the schema (at its fixed place in
    // the store), or without its key as a truth value, nothing more is done.
    GSettingsSchemaSource *Schemas = g_settings_schema_source_get_default();
    GSettingsSchema *Found =
        Schemas != nullptr ? g_settings_schema_source_lookup(Schemas, Schema.constData(), TRUE)
                           : nullptr;
    if (Found == nullptr) {
        return;
    }
    bool Usable = false;
    if (g_settings_schema_get_path(Found) != nullptr &&
        g_settings_schema_has_key(Found, ShowBannersKey)) {
        GSettingsSchemaKey *Key = g_settings_schema_get_key(Found, ShowBannersKey);
        Usable =
            g_variant_type_equal(g_settings_schema_key_get_value_type(Key), G_VARIANT_TYPE_BOOLEAN);
        g_settings_schema_key_unref(Key);
    }
    if (Usable) {
        FSettings = g_settings_new_full(Found, nullptr, nullptr);
    }
    g_settings_schema_unref(Found);
    if (FSettings == nullptr) {
        return;
    }
    // The store tells of a change only of a key read since the handler was connected.
    FHandler = g_signal_connect(FSettings, "changed::show-banners",
                                G_CALLBACK(&TGnomeBannersWatch::Changed), this);
    FHeld = !g_settings_get_boolean(FSettings, ShowBannersKey);
    // Without waiting: the connection may never be made.
    FCancel = g_cancellable_new();
    g_bus_get(G_BUS_TYPE_SESSION, FCancel, &TGnomeBannersWatch::BusReady, this);
}

TGnomeBannersWatch::~TGnomeBannersWatch()
{
    if (FSettings == nullptr) {
        return;
    }
    g_cancellable_cancel(FCancel);
    g_object_unref(FCancel);
    if (FBus != nullptr) {
        g_object_unref(FBus);
    }
    g_signal_handler_disconnect(FSettings, FHandler);
    g_object_unref(FSettings);
}

void TGnomeBannersWatch::BusReady(GObject *, GAsyncResult *Result, void *Watch)
{
    // Once the watch is gone, its cancellation makes this an error.
    GDBusConnection *Bus = g_bus_get_finish(Result, nullptr);
    if (Bus == nullptr) {
        return;
    }
    g_dbus_connection_set_exit_on_close(Bus, FALSE);
    static_cast<TGnomeBannersWatch *>(Watch)->FBus = Bus;
}

void TGnomeBannersWatch::Changed(GSettings *, const char *, void *Watch)
{
    auto *Self = static_cast<TGnomeBannersWatch *>(Watch);
    Guarded([Self] { Self->Read(); });
}

void TGnomeBannersWatch::Read()
{
    const bool Held = !g_settings_get_boolean(FSettings, ShowBannersKey);
    if (Held != FHeld) {
        FHeld = Held;
        Q_EMIT HeldChanged(Held);
    }
}
