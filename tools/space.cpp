#include "tools/space.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <instgen/canonical.hpp>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/command.hpp"
#include "platform/os.hpp"
#include "platform/sink.hpp"
#include "tools/progress.hpp"

namespace instgen::tool {

const CanonicalFile* canonical_text(const InstanceName& n, Eol eol) {
  return eol == Eol::crlf ? canonical_file(n) : nullptr;
}

std::uint64_t text_size_at_least(const InstanceName& n, Eol eol) {
  if (const CanonicalFile* c = canonical_text(n, eol)) return c->bytes;
  return narrowest_text_size(n.type, n.N, eol);
}

std::uint64_t exact_text_size(const InstanceName& n, Eol eol, const InstanceText& text) {
  if (const CanonicalFile* c = canonical_text(n, eol)) return c->bytes;
  return text.size();
}

void check_free_space(const std::string& dir, const Selection& s, bool append, unsigned at_once) {
  std::error_code ec;
  const auto space = std::filesystem::space(dir, ec);
  if (ec) throw IoError(dir, ec.message());
  // The bound of an instance outside the table is the same for every instance of its (type, N).
  std::map<std::pair<Type, int>, std::uint64_t> bound;
  std::uint64_t needed = 0;
  for_each_file(s, Compression::none, [&](const InstanceName& n) {
    if (canonical_text(n, s.eol) != nullptr) {
      needed += text_size_at_least(n, s.eol);
      return;
    }
    const auto [it, fresh] = bound.try_emplace({n.type, n.N}, 0);
    if (fresh) it->second = text_size_at_least(n, s.eol);
    needed += it->second;
  });
  // Only a run that looks too big pays for looking at the files it would replace.
  if (needed > space.available && !append) {
    std::uint64_t freed = 0;
    // The largest old files, which may all still be there while their replacements are
    // written: what they free comes too late to make room for those.
    std::vector<std::uint64_t> held;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const auto name = parse_instance_name(it->path().filename().string());
      if (!name || name->compression != Compression::none || !selects(s, *name)) continue;
      std::uint64_t old = 0;
      if (allocated_size(it->path().string(), old) != 0) continue;
      freed += old;
      held.push_back(old);
    }
    const std::size_t k = std::min<std::size_t>(held.size(), std::max(1u, at_once));
    std::partial_sort(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(k), held.end(), std::greater<>());
    for (std::size_t i = 0; i < k; ++i) freed -= held[i];
    needed = needed > freed ? needed - freed : 0;
  }
  const std::string shown = dir.ends_with('/') ? dir : dir + "/";
  if (needed <= space.available) return;
  // A read-only file system shows no free space, and neither it nor a folder the user may not
  // write to would take the files with --force: the reason is what the writes would meet. An
  // append may still write files that are there already, in place.
  const int refused = refuses_new_files(dir);
  if (refused == EROFS || (refused != 0 && !append)) throw IoError(shown, refused);
  throw IoError(shown, "needs " + decimal_size(needed) + ", " + decimal_size(space.available) +
                           " free (--force writes anyway)");
}

std::string decimal_size(std::uint64_t bytes) {
  if (bytes >= 1000000) return decimal_bytes(static_cast<double>(bytes), ByteUnit::MB, ByteUnit::GB, 1);
  // Rounded up, so that a need is never shown as nothing.
  if (bytes >= 1000) return std::to_string((bytes + 999) / 1000) + " kB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace instgen::tool
