/*
 * Tells whether the machine has each tool a test names. kRequirements pairs each Tool with the
 * text shown to a reader and a check run at call time, and missingTools() collects the texts of
 * the failing checks in the order asked. inCi() reads the CI environment variable so the require
 * macro can choose between failing and skipping.
 */
#include "support/requirements.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include <unistd.h>

namespace testsupport {

namespace {

struct Requirement {
    Tool tool;
    const char *what; // as a reader asks for it
    // A plain function pointer, so the captureless lambdas in the table convert to it.
    bool (*present)();
};

// Found through PATH, as the tests start it.
bool program(const char *name)
{
    // findExecutable searches the PATH in force at the call, so a test that changes PATH changes
    // the answer.
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// Servers and network tools live in sbin, which a user's PATH may lack.
bool systemProgram(const char *name)
{
    // Falls back to the two sbin folders when PATH lacks them.
    return program(name) || !QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}).isEmpty();
}

// A Tool with no entry here is never reported missing; checks run on every call, with nothing
// cached.
const Requirement kRequirements[] = {
    {.tool = Tool::Desktop,
     .what = "a desktop (run under scripts/with-desktop.sh)",
     // The tests' main falls back to offscreen without a display.
     .present = [] { return qgetenv("QT_QPA_PLATFORM") != "offscreen"; }},
    {.tool = Tool::Chromium,
     .what = "chromium (Debian package chromium)",
     .present = [] { return program("chromium"); }},
    {.tool = Tool::Ffmpeg,
     .what = "ffmpeg and ffprobe (Debian package ffmpeg)",
     .present = [] { return program("ffmpeg") && program("ffprobe"); }},
    {.tool = Tool::Nginx,
     .what = "nginx (Debian package nginx-light)",
     .present = [] { return systemProgram("nginx"); }},
    {.tool = Tool::Curl, .what = "curl (Debian package curl)", .present = [] { return program("curl"); }},
    {.tool = Tool::Openssl, .what = "openssl (Debian package openssl)", .present = [] { return program("openssl"); }},
    {.tool = Tool::Dumpcap,
     .what = "dumpcap (Debian package wireshark-common)",
     .present = [] { return program("dumpcap"); }},
    {.tool = Tool::Editcap,
     .what = "editcap (Debian package wireshark-common)",
     .present = [] { return program("editcap"); }},
    {.tool = Tool::XdgUtils,
     .what = "xdg-mime (Debian package xdg-utils)",
     .present = [] { return program("xdg-mime"); }},
    {.tool = Tool::Iproute2, .what = "ip (Debian package iproute2)", .present = [] { return systemProgram("ip"); }},
    {.tool = Tool::Root, .what = "root", .present = [] { return geteuid() == 0; }},
    {.tool = Tool::Script, .what = "script (Debian package bsdutils)", .present = [] { return program("script"); }},
    {.tool = Tool::Jq, .what = "jq (Debian package jq)", .present = [] { return program("jq"); }},
    {.tool = Tool::Shells,
     .what = "bash-completion, zsh and fish (Debian packages bash-completion, zsh, fish)",
     .present =
         [] {
             return QFile::exists("/usr/share/bash-completion/bash_completion") && program("zsh") && program("fish");
         }},
    {.tool = Tool::StreamPlayers,
     .what = "hls.js and dash.js in tests/web (scripts/install-deps.sh installs them)",
     .present =
         [] {
             // CLIPSNARE_WEB_DIR is a string-literal macro joined to the path at compile time.
             return QFile::exists(CLIPSNARE_WEB_DIR "/node_modules/hls.js/dist/hls.min.js")
                    && QFile::exists(CLIPSNARE_WEB_DIR "/node_modules/dashjs/dist/dash.all.min.js");
         }},
};

} // namespace

bool inCi()
{
    const QByteArray ci = qgetenv("CI");
    // Any non-empty value except "0" and "false" (in any case) counts, so "1", "true" and "yes"
    // all mean CI.
    return !ci.isEmpty() && ci != "0" && ci.toLower() != "false";
}

QString missingTools(std::initializer_list<Tool> tools)
{
    QStringList missing;
    // Texts follow the order of tools, and a Tool listed twice is named twice.
    for (const Tool tool : tools)
        for (const Requirement &r : kRequirements)
            if (r.tool == tool && !r.present())
                missing << QString::fromLatin1(r.what);
    return missing.join(", ");
}

} // namespace testsupport
