// SPDX-License-Identifier: MIT
// qm-regsvr: registers component modules the way an installer does.
//
//   qm-regsvr <module.so>...                  calls each module's DllRegisterServer
//   qm-regsvr /u <module.so>...               calls DllUnregisterServer (also --unregister)
//   qm-regsvr --list                          prints every registered class: CLSID, ProgID and
//                                             InprocServer32, separated by tabs
//   qm-regsvr --installation <libarbrix.so>   registers the installation's own class around the
//                                             control module (its ProgID names the source of the
//                                             module's installation errors, its server path the
//                                             installation folder the property pages' help is in)
//   qm-regsvr --studio-install <data folder>  writes the authoring program's five install paths
//                                             below the installed data folder: the two scripts
//                                             and the support files (page templates, readme,
//                                             help page) in publish/, the colour and image
//                                             palettes
//   qm-regsvr --viewer-install                 makes the viewing program's machine key, where
//                                             it keeps the date of its next version check
//
// The registry is the one the environment names (QUILLMAP_REGISTRY_DIR, else the user's).
// Exit status: 0 success, 2 bad arguments, 3 a module could not be loaded or lacks the entry
// point, 4 the entry point failed.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/types.h"
#include "platform/registry/registry.h"
#include "studio/app/installlayout.h"

namespace {

namespace reg = plat::registry;

int usage()
{
    std::fprintf(stderr, "usage: qm-regsvr [/u | --unregister] <module.so>...\n"
                         "       qm-regsvr --list\n"
                         "       qm-regsvr --installation <libarbrix.so>\n"
                         "       qm-regsvr --studio-install <data folder>\n"
                         "       qm-regsvr --viewer-install\n");
    return 2;
}

int runEntryPoint(std::string path, const char* entryName)
{
    // A bare file name means the file here, not a search of the library path.
    if (path.find('/') == std::string::npos)
        path = "./" + path;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "qm-regsvr: cannot load %s: %s\n", path.c_str(), dlerror());
        return 3;
    }
    auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(module, entryName));
    if (!entry) {
        std::fprintf(stderr, "qm-regsvr: %s has no %s\n", path.c_str(), entryName);
        dlclose(module);
        return 3;
    }
    HRESULT h = entry();
    dlclose(module);
    if (FAILED(h)) {
        std::fprintf(stderr, "qm-regsvr: %s in %s failed: 0x%08X\n", entryName, path.c_str(),
                     static_cast<unsigned>(h));
        return 4;
    }
    std::printf("%s in %s succeeded.\n", entryName, path.c_str());
    return 0;
}

int list()
{
    reg::Key classes;
    LONG r = reg::RegOpenKeyEx(reg::HKEY_CLASSES_ROOT, "CLSID", 0, reg::KEY_READ, classes.put());
    if (r == reg::ERROR_FILE_NOT_FOUND)
        return 0;
    if (r != reg::ERROR_SUCCESS) {
        std::fprintf(stderr, "qm-regsvr: cannot read the registry (error %d)\n", r);
        return 3;
    }
    DWORD maxName = 0;
    reg::RegQueryInfoKey(classes.get(), nullptr, &maxName, nullptr, nullptr, nullptr);
    std::vector<char> name(maxName + 1);
    for (DWORD i = 0;; ++i) {
        DWORD len = static_cast<DWORD>(name.size());
        if (reg::RegEnumKeyEx(classes.get(), i, name.data(), &len) != reg::ERROR_SUCCESS)
            break;
        std::string clsid(name.data(), len);
        auto server = reg::queryString(classes.get(), clsid + "\\InprocServer32", "");
        if (!server)
            continue;
        auto progId = reg::queryString(classes.get(), clsid + "\\ProgID", "");
        std::printf("%s\t%s\t%s\n", clsid.c_str(), progId ? progId->c_str() : "-", server->c_str());
    }
    return 0;
}

// The class the installation around the control module registers (it is none of the module's).
constexpr const char* kInstallationKey = "CLSID\\{A871F91F-52FA-11D1-AFDD-E4F6B4000000}";
constexpr const char* kInstallationProgId = "Quillmap.Installation.1";

int registerInstallation(const std::string& module)
{
    char* resolved = ::realpath(module.c_str(), nullptr);
    if (!resolved) {
        std::fprintf(stderr, "qm-regsvr: cannot find %s\n", module.c_str());
        return 3;
    }
    const std::string path(resolved);
    std::free(resolved);
    const std::string key(kInstallationKey);
    LONG r = reg::setString(reg::HKEY_CLASSES_ROOT, key, "", "Quillmap installation");
    if (r == reg::ERROR_SUCCESS)
        r = reg::setString(reg::HKEY_CLASSES_ROOT, key + "\\ProgID", "", kInstallationProgId);
    if (r == reg::ERROR_SUCCESS)
        r = reg::setString(reg::HKEY_CLASSES_ROOT, key + "\\InprocServer32", "", path);
    if (r != reg::ERROR_SUCCESS) {
        std::fprintf(stderr, "qm-regsvr: cannot write the registry (error %d)\n", int(r));
        return 4;
    }
    std::printf("The installation at %s is registered.\n", path.c_str());
    return 0;
}

// The authoring program's machine key; its install paths lie below the data folder.
constexpr const char* kStudioKey = "Software\\Corvane\\Corvane Quillmap Studio 3.0";

int installStudio(const std::string& dataFolder)
{
    char* resolved = ::realpath(dataFolder.c_str(), nullptr);
    if (!resolved) {
        std::fprintf(stderr, "qm-regsvr: cannot find %s\n", dataFolder.c_str());
        return 3;
    }
    std::string base(resolved);
    std::free(resolved);
    if (base.back() != '/')
        base += '/';
    for (const qm::studio::InstallLayoutEntry& p : qm::studio::kInstallLayout) {
        const std::string value = base + p.relative;
        if (LONG r = reg::setString(reg::HKEY_LOCAL_MACHINE, kStudioKey, p.valueName, value);
            r != reg::ERROR_SUCCESS) {
            std::fprintf(stderr, "qm-regsvr: cannot write the registry (error %d)\n", int(r));
            return 4;
        }
        std::printf("%s\t%s\n", p.valueName, value.c_str());
    }
    return 0;
}

// The viewing program's machine key. The program only opens it; the installation makes it.
constexpr const char* kViewerKey = "Software\\Corvane\\Corvane Quillmap Viewer";

int installViewer()
{
    reg::Key key;
    if (LONG r = reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, kViewerKey, 0, reg::KEY_ALL_ACCESS,
                                     key.put());
        r != reg::ERROR_SUCCESS) {
        std::fprintf(stderr, "qm-regsvr: cannot write the registry (error %d)\n", int(r));
        return 4;
    }
    std::printf("HKEY_LOCAL_MACHINE\\%s\n", kViewerKey);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && !std::strcmp(argv[1], "--installation"))
        return argc == 3 ? registerInstallation(argv[2]) : usage();
    if (argc >= 2 && !std::strcmp(argv[1], "--viewer-install"))
        return argc == 2 ? installViewer() : usage();
    if (argc >= 2 && !std::strcmp(argv[1], "--studio-install"))
        return argc == 3 ? installStudio(argv[2]) : usage();
    const char* entry = "DllRegisterServer";
    std::vector<std::string> modules;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--list") || !std::strcmp(argv[i], "/list"))
            return argc == 2 ? list() : usage();
        if (!std::strcmp(argv[i], "/u") || !std::strcmp(argv[i], "--unregister"))
            entry = "DllUnregisterServer";
        else if (argv[i][0] == '-')
            return usage();
        else
            modules.emplace_back(argv[i]);
    }
    if (modules.empty())
        return usage();
    for (const std::string& m : modules)
        if (int status = runEntryPoint(m, entry))
            return status;
    return 0;
}
