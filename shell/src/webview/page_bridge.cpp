/*
 * Builds the scripts injected into the page and the snippets run there later. bridge_script fills
 * the template's two placeholders with JSON string literals, giving the global bridge object. The
 * calls from event_script and the body from close_request_function reach that object through
 * globalThis.__BRISEL_SHELL__, and both still run on a page where it is absent.
 */
#include "webview/page_bridge.hpp"

namespace brisel::webview {

namespace {

// The bridge object is frozen and defined as a non-writable, non-configurable property, so page
// script cannot replace it or its methods. listen and onCloseRequested wrap each handler in a
// fresh function, so a handler added twice stays twice and each unsubscribe removes only its own
// entry. dispatchEvent iterates a copy of the set, so a handler that unsubscribes during dispatch
// does not disturb the loop.
constexpr std::string_view kBridgeTemplate = R"JS((() => {
  "use strict";
  const eventListeners = new Map();
  const closeHandlers = new Set();
  const report = error => console.error("__BRISEL_SHELL__:", error);
  // Installed before this script by the platform when it can hand large byte replies over directly.
  const receiveReplyBytes = globalThis[@RECEIVER@];
  const shell = Object.freeze({
    ipcBaseUrl: @IPC_BASE_URL@,
    ...(typeof receiveReplyBytes === "function" ? { receiveReplyBytes } : {}),
    listen(event, handler) {
      let handlers = eventListeners.get(event);
      if (!handlers) {
        handlers = new Set();
        eventListeners.set(event, handlers);
      }
      const entry = payload => handler(payload);
      handlers.add(entry);
      return () => handlers.delete(entry);
    },
    onCloseRequested(handler) {
      const entry = request => handler(request);
      closeHandlers.add(entry);
      return () => closeHandlers.delete(entry);
    },
    dispatchEvent(event, payload) {
      for (const handler of [...(eventListeners.get(event) ?? [])]) {
        try {
          handler({ event, payload });
        } catch (error) {
          report(error);
        }
      }
    },
    // Answers false as soon as a handler cancels, so no answer is left pending while the user decides
    // (a window destroyed meanwhile would cut it off); true once every handler settled without cancelling.
    requestClose() {
      return new Promise(answer => {
        const request = Object.freeze({ preventDefault() { answer(false); } });
        Promise.all([...closeHandlers].map(async handler => {
          try {
            await handler(request);
          } catch (error) {
            report(error);
          }
        })).then(() => answer(true));
      });
    },
  });
  Object.defineProperty(globalThis, "__BRISEL_SHELL__", { value: shell });
})();
)JS";

// Adds values() and Symbol.asyncIterator to ReadableStream only when the engine lacks them. The
// iterator releases the reader's lock at the end, and return(), which a for-await loop calls when
// it breaks, cancels the stream unless preventCancel is set.
constexpr std::string_view kEngineCompatibility = R"JS((() => {
  "use strict";
  const proto = globalThis.ReadableStream?.prototype;
  if (!proto || proto[Symbol.asyncIterator]) {
    return;
  }
  const values = function ({ preventCancel = false } = {}) {
    const reader = this.getReader();
    return {
      async next() {
        const result = await reader.read();
        if (result.done) {
          reader.releaseLock();
        }
        return result;
      },
      async return(value) {
        if (!preventCancel) {
          await reader.cancel(value);
        }
        reader.releaseLock();
        return { done: true, value };
      },
      [Symbol.asyncIterator]() {
        return this;
      },
    };
  };
  Object.defineProperty(proto, "values", { value: values, writable: true, configurable: true });
  Object.defineProperty(proto, Symbol.asyncIterator, { value: values, writable: true, configurable: true });
})();
)JS";

} // namespace

std::string_view engine_compatibility_script() { return kEngineCompatibility; }

std::string bridge_script(std::string_view ipc_base_url) {
    std::string script{kBridgeTemplate};
    const auto fill = [&script](std::string_view placeholder, std::string_view value) {
        // Each value is dumped as a JSON string, which reads in script as a quoted, escaped string
        // literal. Only the first occurrence of a placeholder is replaced, and the template holds
        // one of each.
        script.replace(script.find(placeholder), placeholder.size(), nlohmann::json(std::string{value}).dump());
    };
    fill("@IPC_BASE_URL@", ipc_base_url);
    // The receiver's name becomes a quoted string, so the script reads
    // globalThis["__BRISEL_RECEIVE_REPLY__"].
    fill("@RECEIVER@", kDirectByteReceiver);
    return script;
}

std::string event_script(std::string_view event, const nlohmann::ordered_json& payload) {
    const auto replace = nlohmann::ordered_json::error_handler_t::replace;
    // The event name and payload are both JSON text that script reads as values, with invalid
    // UTF-8 replaced. The optional call does nothing on a page without the bridge.
    return "globalThis.__BRISEL_SHELL__?.dispatchEvent(" +
           nlohmann::ordered_json(std::string{event}).dump(-1, ' ', false, replace) + ", " +
           payload.dump(-1, ' ', false, replace) + ");";
}

std::string_view close_request_function() {
    // With no bridge the answer is true, so a page that never defined it cannot hold back a close.
    return "const shell = globalThis.__BRISEL_SHELL__; return shell ? await shell.requestClose() : true;";
}

} // namespace brisel::webview
