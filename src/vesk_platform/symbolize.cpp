// Stack symbolisation, with libdw where the build found it.
#include "vesk_platform/symbolize.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "vesk_platform/style.hpp"

#ifdef VESK_HAVE_LIBDW
#include <dwarf.h>
#include <elfutils/libdwfl.h>
#endif

namespace vesk_platform {
namespace {

std::string demangled(const char* name) {
    if (name == nullptr) return "??";
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || plain == nullptr) return name;
    std::string out(plain);
    std::free(plain);
    return out;
}

// The line reads "#k 0x<16 hex digits> in function", followed by " at file:line" in bold when both
// are known, otherwise " (module)" when the module is known. For example, "#2 0x0000000000401a3c
// in f at /src/a.cpp:12".
std::string frameLine(std::size_t k, std::uintptr_t address, std::string_view function, std::string_view file,
                      int line, const char* module) {
    char head[64];
    std::snprintf(head, sizeof head, "#%zu 0x%016" PRIxPTR " in ", k, address);
    std::string out = head;
    out += function;
    if (!file.empty() && line > 0) {
        out += " at ";
        out += coloured(Colour::Bold, std::string(file) + ":" + std::to_string(line));
    } else if (module != nullptr) {
        out += " (";
        out += module;
        out += ")";
    }
    out += '\n';
    return out;
}

// A variable that is set but empty counts as unset, so the fallback chain moves on to the next
// variable.
const char* envNonEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

#ifdef VESK_HAVE_LIBDW

// libdw is opened only when a trace is symbolised: linking it would load it,
// libelf and three compression libraries at every start of the program.
#define VESK_LIBDW_FUNCTIONS(X) \
    X(dwarf_attr) \
    X(dwarf_attr_integrate) \
    X(dwarf_child) \
    X(dwarf_filesrc) \
    X(dwarf_formstring) \
    X(dwarf_formudata) \
    X(dwarf_getscopes) \
    X(dwarf_getscopes_die) \
    X(dwarf_getsrcfiles) \
    X(dwarf_haspc) \
    X(dwarf_siblingof) \
    X(dwarf_tag) \
    X(dwfl_addrmodule) \
    X(dwfl_begin) \
    X(dwfl_end) \
    X(dwfl_lineinfo) \
    X(dwfl_linux_proc_report) \
    X(dwfl_module_addrdie) \
    X(dwfl_module_addrname) \
    X(dwfl_module_build_id) \
    X(dwfl_module_getsrc) \
    X(dwfl_module_info) \
    X(dwfl_report_begin) \
    X(dwfl_report_end) \
    X(dwfl_linux_proc_find_elf)

// There is one pointer per listed function, typed from libdw's own declarations through decltype,
// so the headers are needed even though the library is not linked.
struct LibDw {
#define VESK_LIBDW_DECLARE(name) decltype(&::name) name = nullptr;
    VESK_LIBDW_FUNCTIONS(VESK_LIBDW_DECLARE)
#undef VESK_LIBDW_DECLARE
};

// The loaded functions, or nullptr when libdw cannot be opened.
const LibDw* libdw() {
    // The table is loaded once in a function-local static; a failed load is cached too, so dlopen
    // is not tried again. The handle stays open.
    static const LibDw* const loaded = []() -> const LibDw* {
        void* handle = ::dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return nullptr;
        static LibDw dw;
        bool complete = true;
#define VESK_LIBDW_LOAD(name)                                                       \
    dw.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
    complete = complete && dw.name != nullptr;
        // A single missing symbol makes the whole table unusable, and callers then fall back to
        // dladdr.
        VESK_LIBDW_FUNCTIONS(VESK_LIBDW_LOAD)
#undef VESK_LIBDW_LOAD
        return complete ? &dw : nullptr;
    }();
    return loaded;
}

// Separate debug information by build-id from the local cache only.
int findDebuginfoInCache(Dwfl_Module* mod, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word,
                         char** debuginfo_file_name) {
    // The path is cache/<build-id in lowercase hex>/debuginfo; for example, build-id bytes 0xab
    // 0x01 give ".../ab01/debuginfo". This returns -1 without a build id or a cache directory, and
    // otherwise open's result. The name is set only when the open succeeds.
    const unsigned char* bits = nullptr;
    GElf_Addr vaddr = 0;
    const int len = libdw()->dwfl_module_build_id(mod, &bits, &vaddr);
    const std::string cache = debuginfodCacheDir();
    if (len <= 0 || cache.empty()) return -1;
    std::string path = cache + "/";
    for (int i = 0; i < len; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bits[i]);
        path += hex;
    }
    path += "/debuginfo";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) *debuginfo_file_name = ::strdup(path.c_str());
    return fd;
}

// A file name from the line table, made absolute against the compilation
// directory where it is relative.
std::string sourcePath(const char* file, const char* comp_dir) {
    // For example, "src/a.cpp" with comp_dir "/build" gives "/build/src/a.cpp". A null file gives
    // an empty string, which frameLine treats as unknown.
    if (file == nullptr) return {};
    if (file[0] == '/' || comp_dir == nullptr || comp_dir[0] == '\0') return file;
    return std::string(comp_dir) + "/" + file;
}

// A function's name from its DIE (or its abstract origin's), demangled.
std::string dieFunctionName(Dwarf_Die* die) {
    Dwarf_Attribute attr;
    // The linkage name is tried first and demangled; the plain name is the fallback. The
    // _integrate form also follows abstract origins.
    if (libdw()->dwarf_attr_integrate(die, DW_AT_linkage_name, &attr) != nullptr) {
        if (const char* name = libdw()->dwarf_formstring(&attr)) return demangled(name);
    }
    if (libdw()->dwarf_attr_integrate(die, DW_AT_name, &attr) != nullptr) {
        if (const char* name = libdw()->dwarf_formstring(&attr)) return name;
    }
    return "??";
}

// The functions and inlined calls around pc under die, outermost first,
// appended to chain. Clang puts a function's definition inside its namespace
// or class, where libdw's own scope search does not look.
bool scopesAt(Dwarf_Die* die, Dwarf_Addr pc, std::vector<Dwarf_Die>& chain, int depth) {
    Dwarf_Die child;
    // The depth limit bounds the recursion. A DIE without children yields false.
    if (depth > 64 || libdw()->dwarf_child(die, &child) != 0) return false;
    do {
        switch (libdw()->dwarf_tag(&child)) {
            case DW_TAG_subprogram:
            case DW_TAG_inlined_subroutine:
            case DW_TAG_lexical_block:
                // The first scope that covers pc is taken and searched further. Even if nothing
                // deeper matches it still returns true, and its later siblings are not examined.
                if (libdw()->dwarf_haspc(&child, pc) == 1) {
                    chain.push_back(child);
                    scopesAt(&child, pc, chain, depth + 1);
                    return true;
                }
                break;
            case DW_TAG_namespace:
            case DW_TAG_class_type:
            case DW_TAG_structure_type:
            case DW_TAG_union_type:
                // Containers such as namespaces and classes are searched but never added to the
                // chain.
                if (scopesAt(&child, pc, chain, depth + 1)) return true;
                break;
            default: break;
        }
    } while (libdw()->dwarf_siblingof(&child, &child) == 0);
    return false;
}

// The lines of one frame: an inlined call's function at the current
// position, whose call site becomes the position of the function around it.
void describeFrame(Dwfl* dwfl, std::uintptr_t address, bool is_return, std::size_t& k, std::string& out) {
    // A return address is the instruction after the call; look up the call.
    const Dwarf_Addr pc = is_return ? address - 1 : address;
    // For example, return address 0x1005 is looked up at 0x1004, inside the call; the printed
    // address stays 0x1005.
    Dwfl_Module* mod = libdw()->dwfl_addrmodule(dwfl, pc);
    if (mod == nullptr) {
        out += frameLine(k++, address, "??", {}, 0, nullptr);
        return;
    }
    const char* module = libdw()->dwfl_module_info(mod, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The symbol-table name is used for the frame's last, non-inlined line.
    const std::string outer = demangled(libdw()->dwfl_module_addrname(mod, pc));
    Dwarf_Addr bias = 0;
    // Scope lookups take pc - bias, which is the address as the debug information records it.
    Dwarf_Die* cu = libdw()->dwfl_module_addrdie(mod, pc, &bias);
    Dwarf_Attribute comp_dir_attr;
    const char* comp_dir = cu != nullptr ? libdw()->dwarf_formstring(libdw()->dwarf_attr(cu, DW_AT_comp_dir, &comp_dir_attr)) : nullptr;
    std::string file;
    int line = 0;
    // The source position of pc goes on the innermost line.
    if (Dwfl_Line* src = libdw()->dwfl_module_getsrc(mod, pc))
        file = sourcePath(libdw()->dwfl_lineinfo(src, nullptr, &line, nullptr, nullptr, nullptr), comp_dir);
    // The scopes at pc run through the abstract tree of an inlined function;
    // the innermost one's parents give the concrete nesting of inlined calls.
    Dwarf_Die* at_pc = nullptr;
    Dwarf_Die* scopes = nullptr;
    int scope_count = 0;
    // dwarf_getscopes lists scopes innermost first, and dwarf_getscopes_die of the innermost one
    // gives the concrete nesting. at_pc is freed at once; scopes is freed after the loop.
    if (cu != nullptr && libdw()->dwarf_getscopes(cu, pc - bias, &at_pc) > 0) scope_count = libdw()->dwarf_getscopes_die(&at_pc[0], &scopes);
    std::free(at_pc);
    Dwarf_Die* innermost_first = scopes;
    std::vector<Dwarf_Die> found;
    // This is used only when libdw's own search finds nothing; scopesAt collects outermost first,
    // so the result is reversed.
    if (cu != nullptr && scope_count <= 0 && scopesAt(cu, pc - bias, found, 0)) {
        std::reverse(found.begin(), found.end());
        innermost_first = found.data();
        scope_count = static_cast<int>(found.size());
    }
    Dwarf_Files* files = nullptr;
    std::size_t file_count = 0;
    // A non-zero result means failure; files then stays null and call sites get no file.
    if (cu != nullptr && libdw()->dwarf_getsrcfiles(cu, &files, &file_count) != 0) files = nullptr;
    for (int i = 0; i < scope_count; ++i) {
        Dwarf_Die* scope = &innermost_first[i];
        // Only inlined calls produce lines here; the enclosing function's line comes from `outer`.
        if (libdw()->dwarf_tag(scope) != DW_TAG_inlined_subroutine) continue;
        // For example, pc in g inlined into f gives "#0 in g at pc's position", then "#1 in f at
        // g's call site", both with the same address.
        out += frameLine(k++, address, dieFunctionName(scope), file, line, module);
        Dwarf_Attribute attr;
        Dwarf_Word value = 0;
        // These are cleared so that a call site without information prints the module instead of
        // the previous position.
        file.clear();
        line = 0;
        if (files != nullptr && libdw()->dwarf_formudata(libdw()->dwarf_attr(scope, DW_AT_call_file, &attr), &value) == 0)
            file = sourcePath(libdw()->dwarf_filesrc(files, value, nullptr, nullptr), comp_dir);
        if (libdw()->dwarf_formudata(libdw()->dwarf_attr(scope, DW_AT_call_line, &attr), &value) == 0) line = static_cast<int>(value);
    }
    std::free(scopes);
    // The enclosing function is printed with the last inlined call site, or with pc's own position
    // when nothing was inlined.
    out += frameLine(k++, address, outer, file, line, module);
}

#endif

}  // namespace

// The precedence is DEBUGINFOD_CACHE_PATH, then XDG_CACHE_HOME/debuginfod_client, then
// HOME/.cache/debuginfod_client. An empty result makes findDebuginfoInCache give up.
std::string debuginfodCacheDir() {
    if (const char* path = envNonEmpty("DEBUGINFOD_CACHE_PATH")) return path;
    if (const char* xdg = envNonEmpty("XDG_CACHE_HOME")) return std::string(xdg) + "/debuginfod_client";
    if (const char* home = envNonEmpty("HOME")) return std::string(home) + "/.cache/debuginfod_client";
    return {};
}

// k numbers the lines across all frames, so one address with inlined calls takes several numbers.
std::string symbolizeStack(std::span<void* const> return_addresses) {
    std::string out;
    std::size_t k = 0;
#ifdef VESK_HAVE_LIBDW
    // The callbacks are built on the first call; when libdw is unavailable, dwfl_begin is never
    // reached.
    static const Dwfl_Callbacks callbacks = {libdw() != nullptr ? libdw()->dwfl_linux_proc_find_elf : nullptr,
                                             findDebuginfoInCache, nullptr, nullptr};
    if (Dwfl* dwfl = libdw() != nullptr ? libdw()->dwfl_begin(&callbacks) : nullptr) {
        libdw()->dwfl_report_begin(dwfl);
        // If reporting the process's modules fails, the dladdr path below is used instead.
        const bool reported = libdw()->dwfl_linux_proc_report(dwfl, ::getpid()) == 0;
        libdw()->dwfl_report_end(dwfl, nullptr, nullptr);
        if (reported) {
            for (void* address : return_addresses)
                describeFrame(dwfl, reinterpret_cast<std::uintptr_t>(address), true, k, out);
            libdw()->dwfl_end(dwfl);
            return out;
        }
        libdw()->dwfl_end(dwfl);
    }
#endif
    // This path is used without libdw or when the libdw path could not report the process.
    for (void* address : return_addresses) {
        Dl_info info{};
        const auto at = reinterpret_cast<std::uintptr_t>(address);
        // The lookup uses at - 1, while the offset is measured to at itself: a symbol at 0x4000
        // with return address 0x4025 gives "name+0x25". Because info starts zeroed, a failed
        // lookup leaves dli_fname null and no module is printed.
        if (::dladdr(reinterpret_cast<void*>(at - 1), &info) != 0 && info.dli_sname != nullptr) {
            char offset[32];
            std::snprintf(offset, sizeof offset, "+0x%" PRIxPTR,
                          at - reinterpret_cast<std::uintptr_t>(info.dli_saddr));
            out += frameLine(k++, at, demangled(info.dli_sname) + offset, {}, 0, info.dli_fname);
        } else {
            out += frameLine(k++, at, "??", {}, 0, info.dli_fname);
        }
    }
    return out;
}

}  // namespace vesk_platform
