// SPDX-License-Identifier: GPL-3.0-or-later
// libcurl, loaded when the first transfer or address needs it rather than with the program: the
// update check is rare, and libcurl with the libraries it brings (TLS, Kerberos, LDAP, SSH...)
// would cost every start the time of mapping them and their memory. The functions below are the
// ones this layer calls, under libcurl's own names, each handing over to the loaded library.
// Where it can't be loaded, each fails as libcurl fails when it can't start (CURLE_FAILED_INIT).
// The functions are defined here, not called: no type-checking macros over their names.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

#include "net/log.h"

namespace {

struct Curl {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_cleanup) urlCleanup = nullptr;
    decltype(&curl_url_set) urlSet = nullptr;
    decltype(&curl_url_get) urlGet = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;

    bool isComplete() const {
        return globalInit != nullptr && easyInit != nullptr && easySetopt != nullptr &&
               easyPerform != nullptr && easyCleanup != nullptr && easyGetinfo != nullptr &&
               easyStrerror != nullptr && free != nullptr && url != nullptr &&
               urlCleanup != nullptr && urlSet != nullptr && urlGet != nullptr &&
               slistAppend != nullptr && slistFreeAll != nullptr;
    }
};

template <typename Function>
void resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
}

// Loaded once, on first use, from any thread; null when it can't be (the reason is logged).
const Curl* curl() {
    static const Curl loaded = [] {
        Curl functions;
        // Kept loaded for the rest of the run.
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            qCInfo(net::lcNet) << "libcurl not loaded:" << dlerror();
            return functions;
        }
        resolve(library, "curl_global_init", functions.globalInit);
        resolve(library, "curl_easy_init", functions.easyInit);
        resolve(library, "curl_easy_setopt", functions.easySetopt);
        resolve(library, "curl_easy_perform", functions.easyPerform);
        resolve(library, "curl_easy_cleanup", functions.easyCleanup);
        resolve(library, "curl_easy_getinfo", functions.easyGetinfo);
        resolve(library, "curl_easy_strerror", functions.easyStrerror);
        resolve(library, "curl_free", functions.free);
        resolve(library, "curl_url", functions.url);
        resolve(library, "curl_url_cleanup", functions.urlCleanup);
        resolve(library, "curl_url_set", functions.urlSet);
        resolve(library, "curl_url_get", functions.urlGet);
        resolve(library, "curl_slist_append", functions.slistAppend);
        resolve(library, "curl_slist_free_all", functions.slistFreeAll);
        if (!functions.isComplete()) {
            qCInfo(net::lcNet) << "libcurl not loaded: a function is missing";
        }
        return functions;
    }();
    return loaded.isComplete() ? &loaded : nullptr;
}

using Callback = void (*)();

}  // namespace

// libcurl's own signatures end their fixed arguments with an enum, which clang warns of for
// va_start; the enums are as wide as an int, so nothing is promoted.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

CURLcode curl_global_init(long flags) {
    const Curl* library = curl();
    return library != nullptr ? library->globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
    const Curl* library = curl();
    return library != nullptr ? library->easyInit() : nullptr;
}

// The option's number tells the type of its one argument, as in libcurl itself.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    const Curl* library = curl();
    if (library == nullptr) {
        return CURLE_FAILED_INIT;
    }
    va_list arguments;
    va_start(arguments, option);
    CURLcode result = CURLE_OK;
    // The branches differ in the type that they take the argument as.
    if (option < CURLOPTTYPE_OBJECTPOINT) {  // NOLINT(bugprone-branch-clone)
        result = library->easySetopt(handle, option, va_arg(arguments, long));
    } else if (option >= CURLOPTTYPE_FUNCTIONPOINT && option < CURLOPTTYPE_OFF_T) {
        result = library->easySetopt(handle, option, va_arg(arguments, Callback));
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        result = library->easySetopt(handle, option, va_arg(arguments, curl_off_t));
    } else {
        // Objects, strings, lists and blobs: a pointer.
        result = library->easySetopt(handle, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return result;
}

CURLcode curl_easy_perform(CURL* handle) {
    const Curl* library = curl();
    return library != nullptr ? library->easyPerform(handle) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* handle) {
    if (const Curl* library = curl()) {
        library->easyCleanup(handle);
    }
}

// Every kind of information is written through the one pointer given.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    const Curl* library = curl();
    if (library == nullptr) {
        return CURLE_FAILED_INIT;
    }
    va_list arguments;
    va_start(arguments, info);
    const CURLcode result = library->easyGetinfo(handle, info, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

const char* curl_easy_strerror(CURLcode code) {
    const Curl* library = curl();
    return library != nullptr ? library->easyStrerror(code) : "libcurl could not be loaded";
}

void curl_free(void* pointer) {
    if (const Curl* library = curl()) {
        library->free(pointer);
    }
}

CURLU* curl_url() {
    const Curl* library = curl();
    return library != nullptr ? library->url() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
    if (const Curl* library = curl()) {
        library->urlCleanup(url);
    }
}

CURLUcode curl_url_set(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
    const Curl* library = curl();
    return library != nullptr ? library->urlSet(url, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
    const Curl* library = curl();
    return library != nullptr ? library->urlGet(url, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const Curl* library = curl();
    return library != nullptr ? library->slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (const Curl* library = curl()) {
        library->slistFreeAll(list);
    }
}

}  // extern "C"
