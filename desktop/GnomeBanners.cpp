#include "desktop/GnomeBanners.h"

#include "base/Error.h"
#include "base/RegularFile.h"

#include <QDir>
#include <QStringList>

// GLib names a structure member "signals", which Qt's keyword would replace.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <dlfcn.h>

#include <algorithm>

namespace {

constexpr const char *ShowBannersKey = "show-banners";

// A compiled schema file is some tens of KiB; this is far beyond any.
constexpr qint64 MaxSchemaFileBytes = 16 * 1024 * 1024;

// The folders of compiled schemas that GSettings reads, as GLib finds them: those of
// $GSETTINGS_SCHEMA_DIR, then the user's data folder's and each system data folder's.
QStringList SchemaFolders()
{
    QStringList Folders;
    const QString Extra = qEnvironmentVariable("GSETTINGS_SCHEMA_DIR");
    if (!Extra.isEmpty()) {
        Folders += Extra.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    }
    QString UserData = qEnvironmentVariable("XDG_DATA_HOME");
    if (UserData.isEmpty()) {
        UserData = QDir::homePath() + QStringLiteral("/.local/share");
    }
    QString SystemData = qEnvironmentVariable("XDG_DATA_DIRS");
    if (SystemData.isEmpty()) {
        SystemData = QStringLiteral("/usr/local/share:/usr/share");
    }
    for (const QString &Data :
         QStringList{UserData} + SystemData.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        Folders += Data + QStringLiteral("/glib-2.0/schemas");
    }
    return Folders;
}

// Whether one of the compiled schema files names Schema: they hold each schema's name whole.
// A longer name that holds it says yes too; GSettings then answers.
bool SchemaNamed(const QByteArray &Schema)
{
    const QStringList Folders = SchemaFolders();
    return std::any_of(Folders.begin(), Folders.end(), [&](const QString &Folder) {
        const TFileBytes File =
            ReadRegularFile(Folder + QStringLiteral("/gschemas.compiled"), MaxSchemaFileBytes);
        return File.IsRead() && File.Bytes.contains(Schema);
    });
}

// GLib's settings library (GIO, with GObject) as the watch uses it. It is loaded only where a
// schema of the watch's is installed: elsewhere the program maps none of it, nor what it
// brings (libmount, libblkid, libselinux...). Qt's event loop has GLib itself loaded already.
struct TGio
{
    decltype(&g_settings_schema_source_get_default) SchemaSourceGetDefault = nullptr;
    decltype(&g_settings_schema_source_lookup) SchemaSourceLookup = nullptr;
    decltype(&g_settings_schema_get_path) SchemaGetPath = nullptr;
    decltype(&g_settings_schema_has_key) SchemaHasKey = nullptr;
    decltype(&g_settings_schema_get_key) SchemaGetKey = nullptr;
    decltype(&g_settings_schema_key_get_value_type) SchemaKeyGetValueType = nullptr;
    decltype(&g_settings_schema_key_unref) SchemaKeyUnref = nullptr;
    decltype(&g_settings_schema_unref) SchemaUnref = nullptr;
    decltype(&g_variant_type_equal) VariantTypeEqual = nullptr;
    decltype(&g_settings_new_full) SettingsNewFull = nullptr;
    decltype(&g_settings_get_boolean) SettingsGetBoolean = nullptr;
    decltype(&g_signal_connect_data) SignalConnectData = nullptr;
    decltype(&g_signal_handler_disconnect) SignalHandlerDisconnect = nullptr;
    decltype(&g_object_unref) ObjectUnref = nullptr;
    decltype(&g_cancellable_new) CancellableNew = nullptr;
    decltype(&g_cancellable_cancel) CancellableCancel = nullptr;
    decltype(&g_bus_get) BusGet = nullptr;
    decltype(&g_bus_get_finish) BusGetFinish = nullptr;
    decltype(&g_dbus_connection_set_exit_on_close) ConnectionSetExitOnClose = nullptr;
};

template <typename F> bool Find(void *Library, F &Function, const char *Name)
{
    Function = reinterpret_cast<F>(dlsym(Library, Name));
    return Function != nullptr;
}

// The library, loaded at the first call and kept; null where it cannot be loaded whole.
const TGio *Gio()
{
    static const TGio *const Loaded = []() -> const TGio * {
        void *Library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (Library == nullptr) {
            return nullptr;
        }
        static TGio G;
        const bool Whole =
            Find(Library, G.SchemaSourceGetDefault, "g_settings_schema_source_get_default") &&
            Find(Library, G.SchemaSourceLookup, "g_settings_schema_source_lookup") &&
            Find(Library, G.SchemaGetPath, "g_settings_schema_get_path") &&
            Find(Library, G.SchemaHasKey, "g_settings_schema_has_key") &&
            Find(Library, G.SchemaGetKey, "g_settings_schema_get_key") &&
            Find(Library, G.SchemaKeyGetValueType, "g_settings_schema_key_get_value_type") &&
            Find(Library, G.SchemaKeyUnref, "g_settings_schema_key_unref") &&
            Find(Library, G.SchemaUnref, "g_settings_schema_unref") &&
            Find(Library, G.VariantTypeEqual, "g_variant_type_equal") &&
            Find(Library, G.SettingsNewFull, "g_settings_new_full") &&
            Find(Library, G.SettingsGetBoolean, "g_settings_get_boolean") &&
            Find(Library, G.SignalConnectData, "g_signal_connect_data") &&
            Find(Library, G.SignalHandlerDisconnect, "g_signal_handler_disconnect") &&
            Find(Library, G.ObjectUnref, "g_object_unref") &&
            Find(Library, G.CancellableNew, "g_cancellable_new") &&
            Find(Library, G.CancellableCancel, "g_cancellable_cancel") &&
            Find(Library, G.BusGet, "g_bus_get") &&
            Find(Library, G.BusGetFinish, "g_bus_get_finish") &&
            Find(Library, G.ConnectionSetExitOnClose, "g_dbus_connection_set_exit_on_close");
        // Kept loaded either way: GLib's types, once registered, must stay.
        return Whole ? &G : nullptr;
    }();
    return Loaded;
}

} // namespace

TGnomeBannersWatch::TGnomeBannersWatch(QObject *Parent, const QByteArray &Schema) : QObject(Parent)
{
    // The look-up reads the compiled schemas only; without the schema (at its fixed place in
    // the store), or without its key as a truth value, nothing more is done.
    const TGio *G = SchemaNamed(Schema) ? Gio() : nullptr;
    if (G == nullptr) {
        return;
    }
    GSettingsSchemaSource *Schemas = G->SchemaSourceGetDefault();
    GSettingsSchema *Found =
        Schemas != nullptr ? G->SchemaSourceLookup(Schemas, Schema.constData(), TRUE) : nullptr;
    if (Found == nullptr) {
        return;
    }
    bool Usable = false;
    if (G->SchemaGetPath(Found) != nullptr && G->SchemaHasKey(Found, ShowBannersKey)) {
        GSettingsSchemaKey *Key = G->SchemaGetKey(Found, ShowBannersKey);
        Usable = G->VariantTypeEqual(G->SchemaKeyGetValueType(Key), G_VARIANT_TYPE_BOOLEAN);
        G->SchemaKeyUnref(Key);
    }
    if (Usable) {
        FSettings = G->SettingsNewFull(Found, nullptr, nullptr);
    }
    G->SchemaUnref(Found);
    if (FSettings == nullptr) {
        return;
    }
    // The store tells of a change only of a key read since the handler was connected.
    FHandler = G->SignalConnectData(FSettings, "changed::show-banners",
                                    G_CALLBACK(&TGnomeBannersWatch::Changed), this, nullptr,
                                    GConnectFlags(0));
    FHeld = !G->SettingsGetBoolean(FSettings, ShowBannersKey);
    // Without waiting: the connection may never be made.
    FCancel = G->CancellableNew();
    G->BusGet(G_BUS_TYPE_SESSION, FCancel, &TGnomeBannersWatch::BusReady, this);
}

TGnomeBannersWatch::~TGnomeBannersWatch()
{
    if (FSettings == nullptr) {
        return;
    }
    const TGio *G = Gio();
    G->CancellableCancel(FCancel);
    G->ObjectUnref(FCancel);
    if (FBus != nullptr) {
        G->ObjectUnref(FBus);
    }
    G->SignalHandlerDisconnect(FSettings, FHandler);
    G->ObjectUnref(FSettings);
}

void TGnomeBannersWatch::BusReady(GObject *, GAsyncResult *Result, void *Watch)
{
    // Once the watch is gone, its cancellation makes this an error.
    const TGio *G = Gio();
    GDBusConnection *Bus = G->BusGetFinish(Result, nullptr);
    if (Bus == nullptr) {
        return;
    }
    G->ConnectionSetExitOnClose(Bus, FALSE);
    static_cast<TGnomeBannersWatch *>(Watch)->FBus = Bus;
}

void TGnomeBannersWatch::Changed(GSettings *, const char *, void *Watch)
{
    auto *Self = static_cast<TGnomeBannersWatch *>(Watch);
    Guarded([Self] { Self->Read(); });
}

void TGnomeBannersWatch::Read()
{
    const bool Held = !Gio()->SettingsGetBoolean(FSettings, ShowBannersKey);
    if (Held != FHeld) {
        FHeld = Held;
        Q_EMIT HeldChanged(Held);
    }
}
