#include "MarrowbyCore/Keyring/SystemSecItems.h"

#include "MarrowbyCore/Support/OnDemandLibrary.h"
#include "TesmiraConfig.h"

#include <libsecret/secret.h>

#include <memory>

namespace marrowby {

namespace {

// libsecret, with the GIO and GObject functions it brings, opened on first use: the launch
// reads the keyring only on its workers. GLib itself is linked, as Qt links it anyway.
struct SecretLibrary {
    decltype(&::secret_value_new) valueNew;
    decltype(&::secret_value_unref) valueUnref;
    decltype(&::secret_value_get) valueGet;
    decltype(&::secret_password_storev_binary_sync) store;
    decltype(&::secret_password_searchv_sync) search;
    decltype(&::secret_password_lookupv_binary_sync) lookup;
    decltype(&::secret_password_clearv_sync) clear;
    decltype(&::secret_retrievable_get_label) label;
    decltype(&::secret_retrievable_get_attributes) attributes;
    decltype(&::g_object_unref) objectUnref;
    decltype(&::g_cancellable_new) cancellableNew;
    decltype(&::g_cancellable_is_cancelled) isCancelled;
    decltype(&::g_cancellable_cancel) cancel;
};

// Null when the library cannot be loaded: the Secret Service is then unavailable.
const SecretLibrary* secretLibrary() noexcept {
    using onDemandLibrary::resolve;
    return onDemandLibrary::load<SecretLibrary>(
        "libsecret-1.so.0", [](void* handle, SecretLibrary& found) {
            return resolve(handle, found.valueNew, "secret_value_new") &&
                   resolve(handle, found.valueUnref, "secret_value_unref") &&
                   resolve(handle, found.valueGet, "secret_value_get") &&
                   resolve(handle, found.store, "secret_password_storev_binary_sync") &&
                   resolve(handle, found.search, "secret_password_searchv_sync") &&
                   resolve(handle, found.lookup, "secret_password_lookupv_binary_sync") &&
                   resolve(handle, found.clear, "secret_password_clearv_sync") &&
                   resolve(handle, found.label, "secret_retrievable_get_label") &&
                   resolve(handle, found.attributes, "secret_retrievable_get_attributes") &&
                   resolve(handle, found.objectUnref, "g_object_unref") &&
                   resolve(handle, found.cancellableNew, "g_cancellable_new") &&
                   resolve(handle, found.isCancelled, "g_cancellable_is_cancelled") &&
                   resolve(handle, found.cancel, "g_cancellable_cancel");
        });
}

// Only objects made by the library reach these, so it is loaded.
const SecretLibrary& loaded() noexcept {
    return *secretLibrary();
}

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const { loaded().valueUnref(value); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ObjectUnref {
    void operator()(gpointer object) const { loaded().objectUnref(object); }
};
struct ObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, loaded().objectUnref); }
};
struct StringFree {
    void operator()(gchar* text) const { g_free(text); }
};

using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using CancellablePtr = std::unique_ptr<GCancellable, ObjectUnref>;
using ObjectListPtr = std::unique_ptr<GList, ObjectListFree>;
using StringPtr = std::unique_ptr<gchar, StringFree>;

const SecretSchema& schema() {
    static const SecretSchema instance = [] {
        SecretSchema s{};
        s.name = SystemSecItems::schemaName().c_str();
        // Without SECRET_SCHEMA_DONT_MATCH_NAME the name is stored and matched, so items that
        // merely share the attributes are never touched.
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return instance;
}

// The table borrows the strings: the query must outlive it.
HashTablePtr attributesOf(const SecItemQuery& query) {
    HashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"),
                        const_cast<char*>(query.service.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("account"),
                        const_cast<char*>(query.account.c_str()));
    return table;
}

std::int32_t statusOf(const GError* error) {
    return SystemSecItems::statusForError(g_quark_to_string(error->domain), error->code);
}

// One call's cancellable, cancelled when the shutdown stop is requested during the call.
class Call {
public:
    Call(const SecretLibrary& library, const std::stop_token& shutdown)
        : m_library(library),
          m_cancellable(library.cancellableNew()),
          m_onStop(shutdown, Cancel{library, m_cancellable.get()}) {}

    [[nodiscard]] bool cancelled() const {
        return m_library.isCancelled(m_cancellable.get()) != FALSE;
    }
    [[nodiscard]] GCancellable* cancellable() const { return m_cancellable.get(); }

private:
    struct Cancel {
        const SecretLibrary& library;
        GCancellable* cancellable;
        void operator()() const noexcept { library.cancel(cancellable); }
    };

    const SecretLibrary& m_library;

    CancellablePtr m_cancellable;
    std::stop_callback<Cancel> m_onStop;
};

}  // namespace

SystemSecItems::SystemSecItems(std::stop_token shutdown) : m_shutdown(std::move(shutdown)) {}

const std::string& SystemSecItems::schemaName() {
    static const std::string name = std::string(config::appIdentifier) + ".GenericPassword";
    return name;
}

void SystemSecItems::preload() noexcept {
    (void)secretLibrary();
}

std::int32_t SystemSecItems::statusForError(std::string_view domain, int code) noexcept {
    // The domains' quark names, which libsecret and GIO keep for good.
    if (domain == "secret-error") {
        if (code == SECRET_ERROR_NO_SUCH_OBJECT) return SecStatus::notFound;
        if (code == SECRET_ERROR_IS_LOCKED) return SecStatus::interactionNotAllowed;
    }
    if (domain == "g-io-error-quark" && code == G_IO_ERROR_CANCELLED) {
        return SecStatus::userCancelled;
    }
    // No session bus, no Secret Service provider, protocol trouble: nothing to be done now.
    return SecStatus::notAvailable;
}

std::int32_t SystemSecItems::add(const SecItemQuery& query) {
    if (query.kind == KeychainKind::legacy) return SecStatus::notAvailable;
    const SecretLibrary* library = secretLibrary();
    if (library == nullptr) return SecStatus::notAvailable;
    const Call call(*library, m_shutdown);
    if (call.cancelled()) return SecStatus::userCancelled;

    const auto attributes = attributesOf(query);
    const std::string_view bytes = query.data ? std::string_view(*query.data) : "";
    const ValuePtr value(
        library->valueNew(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain"));
    // The Secret Service wants a label on every item; the service names the item well enough.
    const std::string& label = query.label ? *query.label : query.service;
    GError* raw = nullptr;
    const gboolean stored = library->store(&schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                           label.c_str(), value.get(), call.cancellable(), &raw);
    const ErrorPtr error(raw);
    if (error) return statusOf(error.get());
    return stored ? SecStatus::success : SecStatus::notAvailable;
}

SecItemResult SystemSecItems::copyMatching(const SecItemQuery& query) {
    if (query.kind == KeychainKind::legacy) return {SecStatus::notFound, std::nullopt};
    const SecretLibrary* library = secretLibrary();
    if (library == nullptr) return {SecStatus::notAvailable, std::nullopt};
    const Call call(*library, m_shutdown);
    if (call.cancelled()) return {SecStatus::userCancelled, std::nullopt};

    const auto attributes = attributesOf(query);
    GError* raw = nullptr;
    if (!query.returnData) {
        // Neither unlocks nor loads a secret: asking whether an item exists raises no prompt.
        const ObjectListPtr found(library->search(&schema(), attributes.get(), SECRET_SEARCH_NONE,
                                                  call.cancellable(), &raw));
        const ErrorPtr error(raw);
        if (error) return {statusOf(error.get()), std::nullopt};
        return {found ? SecStatus::success : SecStatus::notFound, std::nullopt};
    }

    const ValuePtr value(library->lookup(&schema(), attributes.get(), call.cancellable(), &raw));
    const ErrorPtr error(raw);
    if (error) return {statusOf(error.get()), std::nullopt};
    if (!value) return {SecStatus::notFound, std::nullopt};
    gsize length = 0;
    const gchar* bytes = library->valueGet(value.get(), &length);
    return {SecStatus::success, std::string(bytes, length)};
}

std::int32_t SystemSecItems::remove(const SecItemQuery& query) {
    if (query.kind == KeychainKind::legacy) return SecStatus::notFound;
    const SecretLibrary* library = secretLibrary();
    if (library == nullptr) return SecStatus::notAvailable;
    const Call call(*library, m_shutdown);
    if (call.cancelled()) return SecStatus::userCancelled;

    const auto attributes = attributesOf(query);
    GError* raw = nullptr;
    const gboolean removed = library->clear(&schema(), attributes.get(), call.cancellable(), &raw);
    const ErrorPtr error(raw);
    if (error) return statusOf(error.get());
    return removed ? SecStatus::success : SecStatus::notFound;
}

std::vector<SystemSecItems::ItemInfo> SystemSecItems::itemsOfService(const std::string& service) {
    const SecretLibrary* library = secretLibrary();
    if (library == nullptr) return {};
    const Call call(*library, m_shutdown);
    if (call.cancelled()) return {};

    const HashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                        const_cast<char*>(service.c_str()));
    GError* raw = nullptr;
    // No schema: items of any schema that carry the attribute show up too.
    const ObjectListPtr found(
        library->search(nullptr, attributes.get(), SECRET_SEARCH_ALL, call.cancellable(), &raw));
    const ErrorPtr error(raw);
    if (error) return {};

    std::vector<ItemInfo> items;
    for (GList* node = found.get(); node != nullptr; node = node->next) {
        auto* item = static_cast<SecretRetrievable*>(node->data);
        ItemInfo info;
        if (const StringPtr label(library->label(item)); label) {
            info.label = label.get();
        }
        const HashTablePtr itemAttributes(library->attributes(item));
        if (itemAttributes) {
            GHashTableIter iter;
            gpointer key = nullptr;
            gpointer value = nullptr;
            g_hash_table_iter_init(&iter, itemAttributes.get());
            while (g_hash_table_iter_next(&iter, &key, &value)) {
                info.attributes[static_cast<const char*>(key)] = static_cast<const char*>(value);
            }
        }
        items.push_back(std::move(info));
    }
    return items;
}

}  // namespace marrowby
