// A stream saver and how it ended, for the saver's tests.
#pragma once

#include "config/own_connections.h"
#include "streams/stream_saver.h"
#include "support/wait.h"

struct Saving {
    Saving()
    {
        QObject::connect(&saver, &streams::StreamSaver::finished, [this](bool ok) {
            finished = true;
            saved = ok;
        });
    }
    // Starts a save and waits (30 s at most) for its end.
    bool run(const streams::StreamRequest &request, const QString &output)
    {
        return saver.start(request, output) && testsupport::waitUntil([this] { return finished; }, 30000);
    }
    config::OwnConnections own;
    streams::StreamSaver saver{own};
    bool finished = false, saved = false;
};
