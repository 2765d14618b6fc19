/*
 * Connects the packaged page to native code. The constructor injects the two user scripts and
 * registers a handler that can reply, in the bridge world. on_message receives each posted
 * message. handle parses it as a JSON object and routes it by its kind field to the command
 * dispatcher, the window or drag-region callbacks, or the version text. Replies go back through
 * the CommandAnswer built by answer_to as a two-element JSON array.
 */
#include "platform/linux/window/bridge.h"

#include <memory>

#include "platform/linux/window/bridge_scripts.h"
#include "platform/linux/window/main_thread.h"
#include "platform/linux/window/page_scheme.h"

namespace velmora::platform {
namespace {

// Scripts go to the top frame only, at document start, and only on addresses matching the packaged
// index page; a world name isolates the script from the page's own scripts.
void add_script(WebKitUserContentManager* manager, const char* source, const char* world) {
  static const char* const kPackagedPage[] = {"velmora://app/index.html*", nullptr};
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, kPackagedPage,
                                               nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kPackagedPage, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// The page's promise resolves with the second element when the first is true, and is rejected with it otherwise.
std::string reply_text(bool ok, const std::string& json) { return std::string(ok ? "[true," : "[false,") + json + "]"; }

// Answers one posted message on the main thread, from whichever thread the answer comes.
CommandAnswer answer_to(JSCValue* value, WebKitScriptMessageReply* reply) {
  // The context and reply are referenced here because the answer may come later and from another
  // thread; the posted task releases both after replying.
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  return [context, reply](bool ok, std::string json) {
    post_to_main([context, reply, text = reply_text(ok, json)] {
      JSCValue* result = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  };
}

// Absent members and members that are not strings give the fallback, so args sent as an object
// instead of text becomes "{}".
std::string text_member(const Json& object, const char* key, const char* fallback) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string(fallback);
}

}  // namespace

Bridge::Bridge(WebKitUserContentManager* manager, PageRequests requests) : requests_(std::move(requests)) {
  add_script(manager, kBridgeWorldScript, kBridgeWorld);
  std::string pageInterface = kPageInterfaceScript;
  const std::string placeholder = "@ASSET_KEY@";
  // Puts the route's key where the placeholder stood, so assetUrl in the page builds addresses
  // carrying it.
  pageInterface.replace(pageInterface.find(placeholder), placeholder.size(), requests_.assetKey);
  add_script(manager, pageInterface.c_str(), nullptr);
  // Registered for kBridgeWorld only, so the page's own world has no messageHandlers.velmora to
  // post to.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandler, kBridgeWorld);
  // The signal holds this object's address as data, which is why Bridge cannot be copied.
  g_signal_connect(manager, "script-message-with-reply-received::velmora", G_CALLBACK(on_message), this);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer self) {
  CommandAnswer answer = answer_to(value, reply);
  // Non-string values are answered with an error rather than dropped, so the page's promise still
  // settles.
  if (!jsc_value_is_string(value)) {
    answer(false, json_string_literal("запрос к лаунчеру должен быть текстом JSON"));
    // TRUE tells WebKit the reply is taken care of here, possibly later.
    return TRUE;
  }
  // jsc_value_to_string returns a newly allocated copy, freed once it is copied into message.
  char* text = jsc_value_to_string(value);
  const std::string message(text);
  g_free(text);
  static_cast<Bridge*>(self)->handle(message, std::move(answer));
  return TRUE;
}

void Bridge::handle(const std::string& message, CommandAnswer answer) {
  auto parsed = parse_json_strict(message);
  if (!parsed || !parsed->is_object()) {
    answer(false, json_string_literal("запрос к лаунчеру не разобран"));
    return;
  }
  const Json& request = *parsed;
  const std::string kind = text_member(request, "kind", "");
  if (kind == "invoke") {
    const std::string name = text_member(request, "name", "");
    std::string arguments = text_member(request, "args", "{}");
    // A missing dispatcher and one returning false both give the no-such-command error; when it
    // returns true, answering is left to it.
    if (!dispatch_ || !dispatch_(name, std::move(arguments), answer)) {
      answer(false, json_string_literal("Команды " + name + " нет"));
    }
  } else if (kind == "window") {
    // Window calls and drag regions are answered with null as soon as the callback returns.
    requests_.windowCall(text_member(request, "call", ""));
    answer(true, "null");
  } else if (kind == "dragRegions") {
    requests_.dragRegions(parse_drag_regions(request));
    answer(true, "null");
  } else if (kind == "version") {
    answer(true, json_string_literal(requests_.version));
  } else {
    answer(false, json_string_literal("неизвестный запрос к лаунчеру"));
  }
}

// The message is serialized, then quoted again as a JavaScript string literal, so velmoraEmit
// receives JSON text. It runs in the bridge world, where velmoraEmit is defined, and its result is
// ignored.
void Bridge::emit(WebKitWebView* view, std::string_view event, const Json& payload) {
  const Json message = {{"event", std::string(event)}, {"payload", payload}};
  const std::string script = "velmoraEmit(" + json_string_literal(to_compact_json(message)) + ")";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), kBridgeWorld, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace velmora::platform
