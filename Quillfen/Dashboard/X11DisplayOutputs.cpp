/*
 * Asks the X server, over the connection Qt already holds, for its RandR outputs and maps each
 * output's name to its id and EDID bytes. It goes through a chain of blocking round trips, each
 * needing the one before: extension, version, screen resources, then info and EDID output by
 * output. A failure before the loop gives an empty map; inside the loop it costs only that output,
 * or only its EDID.
 */
#include "Quillfen/Dashboard/X11DisplayOutputs.h"

#include <QGuiApplication>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quillfen {

namespace {

// xcb allocates replies with malloc, so they must go back through free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// EDID base block plus up to seven extension blocks, in 32-bit units.
constexpr std::uint32_t edidReadLength = 8 * 128 / 4;

} // namespace

std::map<std::string, X11DisplayOutput> readX11DisplayOutputs()
{
    std::map<std::string, X11DisplayOutput> outputs;
    auto* application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = application ? application->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) {
        return outputs;
    }
    // This reply is cached by xcb and belongs to the connection, hence the raw pointer: it must
    // not be freed.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!extension || !extension->present) {
        return outputs;
    }
    const Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 3), nullptr));
    // A server answering 1.2 is turned away because the current-resources request below came with
    // RandR 1.3.
    if (!version || (version->major_version == 1 && version->minor_version < 3)) {
        return outputs;
    }
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!root) {
        return outputs;
    }
    // The "current" request returns what the server already knows, without the slow probing of
    // monitors that the plain request can cause.
    const Reply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        connection, xcb_randr_get_screen_resources_current(connection, root->root), nullptr));
    if (!resources) {
        return outputs;
    }
    static constexpr char edidName[] = "EDID";
    // The 1 means "only if it exists": when nobody has named the atom yet, the answer is
    // XCB_ATOM_NONE and the EDID reads are skipped.
    const Reply<xcb_intern_atom_reply_t> edidAtom(xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(edidName)), edidName), nullptr));

    const xcb_randr_output_t* ids = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int index = 0; index < count; ++index) {
        const xcb_randr_output_t id = ids[index];
        const Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
            connection, xcb_randr_get_output_info(connection, id, resources->config_timestamp), nullptr));
        if (!info) {
            continue;
        }
        const auto* nameBytes = xcb_randr_get_output_info_name(info.get());
        const int nameLength = xcb_randr_get_output_info_name_length(info.get());
        // The name in the reply has no terminating zero, so its length decides where it ends.
        std::string name(reinterpret_cast<const char*>(nameBytes), static_cast<std::size_t>(std::max(nameLength, 0)));

        X11DisplayOutput output;
        output.number = id;
        if (edidAtom && edidAtom->atom != XCB_ATOM_NONE) {
            const Reply<xcb_randr_get_output_property_reply_t> property(xcb_randr_get_output_property_reply(connection,
                xcb_randr_get_output_property(connection, id, edidAtom->atom, XCB_ATOM_ANY, 0, edidReadLength, 0, 0),
                nullptr));
            // An output without the property still gets a reply, with format 0, and its `edid`
            // stays unset.
            if (property && property->format == 8) {
                const std::uint8_t* data = xcb_randr_get_output_property_data(property.get());
                const int length = xcb_randr_get_output_property_data_length(property.get());
                if (data && length > 0) {
                    output.edid = std::vector<std::uint8_t>(data, data + length);
                }
            }
        }
        outputs.insert_or_assign(std::move(name), std::move(output));
    }
    return outputs;
}

} // namespace quillfen
