#include "MarrowbyCore/Keyring/SystemSecItems.h"

#include "TesmiraConfig.h"

#include <libsecret/secret.h>

#include <memory>

namespace marrowby {

namespace {

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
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
    explicit Call(const std::stop_token& shutdown)
        : m_cancellable(g_cancellable_new()), m_onStop(shutdown, Cancel{m_cancellable.get()}) {}

    [[nodiscard]] bool cancelled() const {
        return g_cancellable_is_cancelled(m_cancellable.get()) != FALSE;
    }
    [[nodiscard]] GCancellable* cancellable() const { return m_cancellable.get(); }

private:
    struct Cancel {
        GCancellable* cancellable;
        void operator()() const noexcept { g_cancellable_cancel(cancellable); }
    };

    CancellablePtr m_cancellable;
    std::stop_callback<Cancel> m_onStop;
};

}  // namespace

SystemSecItems::SystemSecItems(std::stop_token shutdown) : m_shutdown(std::move(shutdown)) {}

const std::string& SystemSecItems::schemaName() {
    static const std::string name = std::string(config::appIdentifier) + ".GenericPassword";
    return name;
}

std::int32_t SystemSecItems::statusForError(std::string_view domain, int code) noexcept {
    if (domain == g_quark_to_string(SECRET_ERROR)) {
        if (code == SECRET_ERROR_NO_SUCH_OBJECT) return SecStatus::notFound;
        if (code == SECRET_ERROR_IS_LOCKED) return SecStatus::interactionNotAllowed;
    }
    if (domain == g_quark_to_string(G_IO_ERROR) && code == G_IO_ERROR_CANCELLED) {
        return SecStatus::userCancelled;
    }
    // No session bus, no Secret Service provider, protocol trouble: nothing to be done now.
    return SecStatus::notAvailable;
}

std::int32_t SystemSecItems::add(const SecItemQuery& query) {
    if (query.kind == KeychainKind::legacy) return SecStatus::notAvailable;
    const Call call(m_shutdown);
    if (call.cancelled()) return SecStatus::userCancelled;

    const auto attributes = attributesOf(query);
    const std::string_view bytes = query.data ? std::string_view(*query.data) : "";
    const ValuePtr value(
        secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain"));
    // The Secret Service wants a label on every item; the service names the item well enough.
    const std::string& label = query.label ? *query.label : query.service;
    GError* raw = nullptr;
    const gboolean stored =
        secret_password_storev_binary_sync(&schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                           label.c_str(), value.get(), call.cancellable(), &raw);
    const ErrorPtr error(raw);
    if (error) return statusOf(error.get());
    return stored ? SecStatus::success : SecStatus::notAvailable;
}

SecItemResult SystemSecItems::copyMatching(const SecItemQuery& query) {
    if (query.kind == KeychainKind::legacy) return {SecStatus::notFound, std::nullopt};
    const Call call(m_shutdown);
    if (call.cancelled()) return {SecStatus::userCancelled, std::nullopt};

    const auto attributes = attributesOf(query);
    GError* raw = nullptr;
    if (!query.returnData) {
        // Neither unlocks nor loads a secret: asking whether an item exists raises no prompt.
        const ObjectListPtr found(secret_password_searchv_sync(
            &schema(), attributes.get(), SECRET_SEARCH_NONE, call.cancellable(), &raw));
        const ErrorPtr error(raw);
        if (error) return {statusOf(error.get()), std::nullopt};
        return {found ? SecStatus::success : SecStatus::notFound, std::nullopt};
    }

    const ValuePtr value(
        secret_password_lookupv_binary_sync(&schema(), attributes.get(), call.cancellable(), &raw));
    const ErrorPtr error(raw);
    if (error) return {statusOf(error.get()), std::nullopt};
    if (!value) return {SecStatus::notFound, std::nullopt};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return {SecStatus::success, std::string(bytes, length)};
}

std::int32_t SystemSecItems::remove(const SecItemQuery& query) {
    if (query.kind == KeychainKind::legacy) return SecStatus::notFound;
    const Call call(m_shutdown);
    if (call.cancelled()) return SecStatus::userCancelled;

    const auto attributes = attributesOf(query);
    GError* raw = nullptr;
    const gboolean removed =
        secret_password_clearv_sync(&schema(), attributes.get(), call.cancellable(), &raw);
    const ErrorPtr error(raw);
    if (error) return statusOf(error.get());
    return removed ? SecStatus::success : SecStatus::notFound;
}

std::vector<SystemSecItems::ItemInfo> SystemSecItems::itemsOfService(const std::string& service) {
    const Call call(m_shutdown);
    if (call.cancelled()) return {};

    const HashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                        const_cast<char*>(service.c_str()));
    GError* raw = nullptr;
    // No schema: items of any schema that carry the attribute show up too.
    const ObjectListPtr found(secret_password_searchv_sync(
        nullptr, attributes.get(), SECRET_SEARCH_ALL, call.cancellable(), &raw));
    const ErrorPtr error(raw);
    if (error) return {};

    std::vector<ItemInfo> items;
    for (GList* node = found.get(); node != nullptr; node = node->next) {
        auto* item = static_cast<SecretRetrievable*>(node->data);
        ItemInfo info;
        if (const StringPtr label(secret_retrievable_get_label(item)); label) {
            info.label = label.get();
        }
        const HashTablePtr itemAttributes(secret_retrievable_get_attributes(item));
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
