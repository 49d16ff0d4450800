/*
 * Loads the capture library at run time: every public call goes through forward or bind, which
 * open the library on first need and keep each resolved export in exports_, indexed by Export. A
 * failed open or lookup stores the dynamic loader's text in loaderError_ and marks the failure as
 * the loader's, so errorDescription answers without calling the library; each successful bind
 * clears that mark. The string getters go through takeString, which copies the library's
 * length-prefixed text and gives it back to pwFreeString.
 */
#include "capture/pktwell_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace capture {

Pktwell::Pktwell() : Pktwell(besideExecutable("libpktwell.so")) {}

Pktwell::Pktwell(std::string libraryPath) : path_(std::move(libraryPath)) {}

Pktwell::~Pktwell()
{
    // Only a library this object opened is closed; every export pointer it handed out stops being
    // valid.
    if (library_)
        dlclose(library_);
}

std::string Pktwell::besideExecutable(const char *fileName)
{
    char buffer[PATH_MAX];
    // readlink writes no zero byte, so exactly n bytes are taken; "/opt/app/tool" gives
    // "/opt/app/libpktwell.so", and a failed readlink gives "./libpktwell.so".
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string folder = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    const auto slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    return folder + "/" + fileName;
}

template <class Fn> Fn *Pktwell::bind(Export which, const char *name)
{
    void *&slot = exports_[which];
    if (!slot) {
        // library_ stays null after a failed dlopen, so each later call tries to open the library
        // again.
        if (!library_)
            library_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_) {
            // Clears any earlier message so the dlerror below reports this lookup only.
            dlerror();
            slot = dlsym(library_, name);
        }
        if (!slot) {
            const char *why = dlerror();
            // When the loader gives no text, a message naming the export and path is made instead.
            loaderError_ = why ? why : "cannot bind " + std::string(name) + " in " + path_;
            lastFailureWasLoader_ = true;
            return nullptr;
        }
    }
    lastFailureWasLoader_ = false;
    return reinterpret_cast<Fn *>(slot);
}

template <class Fn, class... Args> int32_t Pktwell::forward(Export which, const char *name, Args... args)
{
    auto *fn = bind<Fn>(which, name);
    // A missing export answers -1, the library's own failure value, without calling anything.
    return fn ? fn(args...) : -1;
}

int32_t Pktwell::init()
{
    return forward<decltype(PktwellInit)>(Init, "PktwellInit");
}
int32_t Pktwell::terminate()
{
    return forward<decltype(PktwellTerminate)>(Terminate, "PktwellTerminate");
}
int32_t Pktwell::getAdapterInfo(int16_t index, AdapterInfo *record)
{
    return forward<decltype(pwGetAdapterInfo)>(GetAdapterInfo, "pwGetAdapterInfo", index, record);
}
int32_t Pktwell::setCurrentAdapter(int16_t index)
{
    return forward<decltype(pwSetCurrentAdapter)>(SetCurrentAdapter, "pwSetCurrentAdapter", index);
}
int32_t Pktwell::getCurrentAdapter()
{
    return forward<decltype(pwGetCurrentAdapter)>(GetCurrentAdapter, "pwGetCurrentAdapter");
}
int32_t Pktwell::begin(int32_t readTimeoutMs)
{
    return forward<decltype(pwBegin)>(Begin, "pwBegin", readTimeoutMs);
}
int32_t Pktwell::end()
{
    return forward<decltype(pwEnd)>(End, "pwEnd");
}
int32_t Pktwell::capture(ByteArrayRef *frame, CaptureInfo *info)
{
    return forward<decltype(pwCapture)>(Capture, "pwCapture", frame, info);
}
int32_t Pktwell::openCaptureFile(const char *path)
{
    return forward<decltype(pwOpenCaptureFile)>(OpenCaptureFile, "pwOpenCaptureFile", path);
}

int32_t Pktwell::getStats(uint32_t *received, uint32_t *dropped, uint32_t *interfaceDropped)
{
    return forward<decltype(pwGetStats)>(GetStats, "pwGetStats", received, dropped, interfaceDropped);
}

int32_t Pktwell::setKernelBuffSize(int32_t size)
{
    return forward<decltype(pwSetKernelBuffSize)>(SetKernelBuffSize, "pwSetKernelBuffSize", size);
}

int32_t Pktwell::linkType()
{
    return forward<decltype(pwGetLinkType)>(GetLinkType, "pwGetLinkType");
}

int64_t Pktwell::frameTime()
{
    int64_t microseconds = -1;
    // Failure and having no frame both come back as -1.
    return forward<decltype(pwGetFrameTime)>(GetFrameTime, "pwGetFrameTime", &microseconds) == 0 ? microseconds : -1;
}

int32_t Pktwell::snapLength()
{
    return forward<decltype(pwGetSnapLength)>(GetSnapLength, "pwGetSnapLength");
}

int32_t Pktwell::setNoticeCallback(PwNoticeCallback callback, void *user)
{
    auto *fn = bind<decltype(pwSetNoticeCallback)>(SetNoticeCallback, "pwSetNoticeCallback");
    if (!fn)
        return -1;
    fn(callback, user);
    return 0;
}

std::string Pktwell::takeString(Export which, const char *name)
{
    auto *get = bind<char *()>(which, name);
    // The free export is bound before get is called, so a string is never fetched without a way to
    // release it.
    auto *release = get ? bind<decltype(pwFreeString)>(FreeString, "pwFreeString") : nullptr;
    if (!get || !release)
        return loaderError_;
    char *text = get();
    std::string result = text ? text : "";
    release(text);
    return result;
}

std::string Pktwell::errorDescription()
{
    // Checked first: the library may not be loadable at all, and a successful bind below would
    // clear the mark.
    if (lastFailureWasLoader_)
        return loaderError_;
    return takeString(GetErrorDescription, "pwGetErrorDescription");
}

std::string Pktwell::pcapError()
{
    return takeString(GetPcapError, "pwGetPcapError");
}

std::string Pktwell::openFailure()
{
    std::string text = errorDescription();
    // For example "Failed to open Device (lo: ...)"; an empty libpcap reason adds nothing.
    if (const std::string why = pcapError(); !why.empty())
        text += " (" + why + ")";
    return text;
}

} // namespace capture
