// A Secret Service that never answers: it owns org.freedesktop.secrets on the session bus, writes
// the interface and member of every method call sent to it to the file named by its argument (one
// line each, as they arrive) and leaves each without a reply, as a hung keyring daemon does.
// Usage: farepay_silent_secret_service CALLS_FILE

#include <gio/gio.h>

#include <cstdio>

namespace {

std::FILE* calls = nullptr;

GDBusMessage* silence(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    const char* interface = g_dbus_message_get_interface(message);
    const char* member = g_dbus_message_get_member(message);
    std::fprintf(calls, "%s.%s\n", interface ? interface : "", member ? member : "");
    std::fflush(calls);
    g_object_unref(message);
    return nullptr;  // dropped: no reply, no error
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (calls = std::fopen(argv[1], "a")) == nullptr) {
        std::fprintf(stderr, "usage: %s CALLS_FILE\n", argv[0]);
        return 2;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    g_dbus_connection_add_filter(bus, silence, nullptr, nullptr);
    g_bus_own_name_on_connection(bus, "org.freedesktop.secrets", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr,
                                 nullptr, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);  // until the bus goes
    return 0;
}
