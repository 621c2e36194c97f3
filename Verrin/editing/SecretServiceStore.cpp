/*
 * Keeps one secret per origin key in the desktop's keyring through libsecret's blocking calls.
 * Each operation opens the service anew, builds the attributes that pick out its items and judges
 * the outcome by the GError left behind; no state is held between operations. What libsecret hands
 * over is owned by small unique_ptr wrappers, so that the early returns release it too. A reader
 * must tell no map (the keyring could not be asked) from an empty one (it holds nothing of ours).
 */
#include "Verrin/editing/SecretServiceStore.h"

// libsecret's headers use "signals" as a name, which Qt's keywords would
// turn into a macro; the project builds with QT_NO_KEYWORDS.
#include <libsecret/secret.h>

#include <memory>

namespace verrin {

namespace {

// A secret larger than this is no credential of ours: reading it would only
// let another program make us hold its data.
constexpr gsize maxSecretBytes = 64 * 1024;

// With SECRET_SCHEMA_NONE the schema's name takes part in the match, so renaming it would hide the
// items already stored. The entry with a null name ends the list of attributes.
const SecretSchema* credentialSchema()
{
    static const SecretSchema schema = {
        "org.verrin.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"origin", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// g_error_free does not accept null; a unique_ptr skips its deleter for null, so wrapping the
// untouched pointer of a successful call is fine.
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTable = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

// The list holds a reference to each item, so freeing the nodes alone would leak the items.
struct ListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ListFree>;

// Opens the service with an encrypted session, so that secrets never cross
// the bus in the clear; none when no keyring answers.
SecretService* openService()
{
    // GLib expects the error pointer to be null before the call and sets it on failure.
    GError* raw = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    const Error error(raw);
    return error ? nullptr : service;
}

struct ServiceUnref {
    void operator()(SecretService* service) const { g_object_unref(service); }
};
using Service = std::unique_ptr<SecretService, ServiceUnref>;

// The attributes of the item of one origin.
HashTable originAttributes(const QString& originKey)
{
    // These bytes must live until the call below has copied them into the table; the null at its
    // end closes the variable argument list.
    const QByteArray origin = originKey.toUtf8();
    return HashTable(secret_attributes_build(
        credentialSchema(), "application", SecretServiceStore::applicationID, "origin", origin.constData(), nullptr));
}

}  // namespace

std::optional<QMap<QString, QByteArray>> SecretServiceStore::readAll()
{
    const Service service(openService());
    if (!service)
        return std::nullopt;
    // Without "origin" the attributes match the program's items of every origin.
    const HashTable attributes(secret_attributes_build(credentialSchema(), "application", applicationID, nullptr));
    GError* raw = nullptr;
    // Without ALL the search would stop at one match, and without LOAD_SECRETS the items would
    // come without their secrets. UNLOCK may make the keyring prompt the user, and this call waits
    // for that.
    const auto flags = SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    const ItemList items(
        secret_service_search_sync(service.get(), credentialSchema(), attributes.get(), flags, nullptr, &raw));
    const Error error(raw);
    if (error)
        return std::nullopt;
    QMap<QString, QByteArray> secrets;
    for (GList* node = items.get(); node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        const HashTable itemAttributes(secret_item_get_attributes(item));
        // Borrowed from itemAttributes and valid for this pass of the loop; the insert below
        // copies it.
        const auto* origin = static_cast<const char*>(g_hash_table_lookup(itemAttributes.get(), "origin"));
        const Value value(secret_item_get_secret(item));
        // The value is null when the secret was not loaded, as for an item that stayed locked.
        // Such an item is passed over and does not fail the whole read.
        if (!origin || !value)
            continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        // A secret of exactly 65536 bytes is still taken, one of 65537 is left out.
        if (length > maxSecretBytes)
            continue;
        // The bytes are copied because `value` is released at the end of this pass. If two items
        // name the same origin, the later one in the list wins.
        secrets.insert(QString::fromUtf8(origin), QByteArray(bytes, qsizetype(length)));
    }
    return secrets;
}

bool SecretServiceStore::write(const QString& originKey, const QByteArray& secret)
{
    const Service service(openService());
    if (!service)
        return false;
    const HashTable attributes = originAttributes(originKey);
    const QByteArray label = "Verrin sign-in for " + originKey.toUtf8();
    const Value value(secret_value_new(secret.constData(), secret.size(), "application/json"));
    GError* raw = nullptr;
    // An item with the same attributes in the collection is updated, so writing again for an
    // origin key replaces its secret and adds no second item.
    const gboolean stored = secret_service_store_sync(service.get(), credentialSchema(), attributes.get(),
        SECRET_COLLECTION_DEFAULT, label.constData(), value.get(), nullptr, &raw);
    const Error error(raw);
    return stored && !error;
}

bool SecretServiceStore::remove(const QString& originKey)
{
    const Service service(openService());
    if (!service)
        return false;
    const HashTable attributes = originAttributes(originKey);
    GError* raw = nullptr;
    // The returned flag is not used because it is false both on failure and when no item matched;
    // the error tells the two apart.
    secret_service_clear_sync(service.get(), credentialSchema(), attributes.get(), nullptr, &raw);
    const Error error(raw);
    // Clearing nothing is no failure.
    return !error;
}

}  // namespace verrin
