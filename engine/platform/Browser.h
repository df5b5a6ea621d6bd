#pragma once
// Opens a web page in the system browser. Only plain http(s) addresses go out: the address often
// comes from stored settings, and the system's opener would also start programs or open files for
// other schemes.
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Context;

// http:// or https:// followed by a host, with no spaces, quotes or control characters.
bool IsWebAddress(std::string_view url);

// False (and a log line) for an address that is not a web address or that the system could not
// open. Tests and headless runs replace the opener (SetUrlOpener) so no browser starts.
bool OpenURL(Context& ctx, const std::string& url);

// Replaces the context's opener; an empty function restores the system's.
void SetUrlOpener(Context& ctx, std::function<bool(const std::string&)> opener);

}  // namespace engine
