// What Explorer's Details tab and an installer read from the ZIP's binaries, read the way they
// read it: the version resource through GetFileVersionInfo and VerQueryValue, and for a
// program its application manifest, as a resource of the file loaded as data.
//   version_resource_check.exe VERSION FILE...
// VERSION is the product's, as in "3.3.0". Prints one line per file; ends with 1 when any
// file lacks what it should carry.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Converts UTF-8 to UTF-16 in two calls: the first only measures. With length -1 the count
// includes the terminator, so "3.3.0" measures 6 and the string is made 5 long; the second call's
// terminator lands on the string's own closing null. A failed measurement gives 0 and so an empty
// string.
std::wstring widen(const char *text) {
  int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
  if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
  return wide;
}

std::wstring baseName(const std::wstring &path) {
  auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The length test must come first: for a text shorter than the ending, the unsigned subtraction
// would wrap round. Case counts.
bool endsWith(const std::wstring &text, const std::wstring &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Prints each failure as it is found and counts it. One object serves one file and goes by
// reference through both checks, so their failures add up in the same count.
struct Failures {
  std::wstring file;
  int count = 0;
  void operator()(const std::wstring &what) {
    std::fwprintf(stdout, L"%ls: %ls\n", file.c_str(), what.c_str());
    ++count;
  }
};

// Looks in this one string table only; a value stored under another counts as absent and comes
// back as "(none)", which checkVersion tests for. The query yields a pointer into `info`, so the
// text is copied out, without the terminator that `length` includes.
std::wstring stringValue(std::vector<BYTE> &info, const wchar_t *name) {
  std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  wchar_t *value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void **>(&value), &length) ||
      value == nullptr)
    return L"(none)";
  return std::wstring(value, length > 0 ? length - 1 : 0);
}

// Returns early where the later steps would have nothing to read; once the fixed information is
// found, every mismatch is reported, not just the first.
void checkVersion(const std::wstring &path, const std::wstring &version, Failures &fail) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) {
    fail(L"no version resource (GetFileVersionInfoSize: error " +
         std::to_wstring(GetLastError()) + L")");
    return;
  }
  std::vector<BYTE> info(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data())) {
    fail(L"GetFileVersionInfo: error " + std::to_wstring(GetLastError()));
    return;
  }
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  // `fixed` points into `info`, so the buffer must outlive it. Length and signature are tested
  // before any version field is read.
  if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) ||
      length < sizeof *fixed || fixed->dwSignature != VS_FFI_SIGNATURE) {
    fail(L"no fixed file information");
    return;
  }
  auto dotted = [](DWORD high, DWORD low) {
    return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." +
           std::to_wstring(HIWORD(low)) + L"." + std::to_wstring(LOWORD(low));
  };
  std::wstring numbers = version + L".0";
  std::wstring fileVersion = dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  std::wstring productVersion = dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  if (fileVersion != numbers) fail(L"file version " + fileVersion + L", not " + numbers);
  if (productVersion != numbers) fail(L"product version " + productVersion + L", not " + numbers);
  DWORD type = endsWith(path, L".dll") ? VFT_DLL : VFT_APP;
  if (fixed->dwFileType != type) fail(L"file type " + std::to_wstring(fixed->dwFileType));

  struct Expected {
    const wchar_t *name;
    std::wstring value;  // empty: any text but none
  };
  const Expected strings[] = {
      {L"ProductName", L"pondus"},
      {L"ProductVersion", version},
      {L"FileVersion", version},
      {L"OriginalFilename", baseName(path)},
      {L"CompanyName", L""},
      {L"FileDescription", L""},
  };
  for (const Expected &expected : strings) {
    std::wstring value = stringValue(info, expected.name);
    bool good = expected.value.empty() ? !value.empty() && value != L"(none)"
                                       : value == expected.value;
    if (!good) fail(std::wstring(expected.name) + L" is " + value);
  }
  std::fwprintf(stdout, L"%ls: version %ls, %ls\n", baseName(path).c_str(),
                stringValue(info, L"ProductVersion").c_str(),
                stringValue(info, L"FileDescription").c_str());
}

void checkManifest(const std::wstring &path, Failures &fail) {
  // Loaded as data, the file's code does not run, so a program can be inspected without starting
  // it.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    fail(L"cannot be loaded as data: error " + std::to_wstring(GetLastError()));
    return;
  }
  // The manifest Windows reads when it starts a program: RT_MANIFEST, number 1
  // (CREATEPROCESS_MANIFEST_RESOURCE_ID).
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  std::string manifest;
  if (resource != nullptr) {
    HGLOBAL loaded = LoadResource(module, resource);
    const char *bytes = loaded ? static_cast<const char *>(LockResource(loaded)) : nullptr;
    // The bytes belong to the loaded module, so they are copied before FreeLibrary. The size comes
    // from the resource, as its text need not end in a null.
    if (bytes != nullptr) manifest.assign(bytes, SizeofResource(module, resource));
  }
  FreeLibrary(module);
  if (manifest.empty()) {
    fail(L"no application manifest");
    return;
  }
  // A plain text search: the same setting written with other spacing or quotes counts as missing.
  for (const char *part : {"<requestedExecutionLevel level=\"asInvoker\"",
                           // Windows 10 and 11
                           "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"}) {
    if (manifest.find(part) == std::string::npos) fail(L"the manifest has no " + widen(part));
  }
  std::fwprintf(stdout, L"%ls: a manifest of %u bytes\n", baseName(path).c_str(),
                static_cast<unsigned>(manifest.size()));
}

}  // namespace

// Ends with 2 on wrong usage, apart from the 1 for failed checks. A failing file does not stop the
// loop, so one run reports on them all.
int main(int argc, char **argv) {
  if (argc < 3) {
    std::fputs("usage: version_resource_check VERSION FILE...\n", stderr);
    return 2;
  }
  std::wstring version = widen(argv[1]);
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    Failures fail{widen(argv[i])};
    checkVersion(fail.file, version, fail);
    if (endsWith(fail.file, L".exe")) checkManifest(fail.file, fail);
    failures += fail.count;
  }
  return failures == 0 ? 0 : 1;
}
