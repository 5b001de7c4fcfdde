/*
 * Holds the single process-wide Library and its reporting and request paths. log sends a line to
 * up to three sinks, and error and warn tag the text and then notify their own handler. call drops
 * the connection and records an error when the link breaks or the probe is gone.
 */
#include "Library.h"

namespace ventrix::client {

Library& lib()
{
    // A function-local static is constructed once on first use, with thread-safe initialisation.
    static Library instance;
    return instance;
}

void Library::log(const std::string& line)
{
    if (logFile) {
        std::fputs(line.c_str(), logFile);
        std::fputc('\n', logFile);
        std::fflush(logFile);
    }
    if (logHandler)
        logHandler(line.c_str());
    if (logCom) {
        std::string withEnd = line + "\n";
        logCom(withEnd.c_str());
    }
}

void Library::error(const std::string& text)
{
    hasError = true;
    lastError = text;
    if (logging())
        log("ERROR: " + text);
    if (errorHandler)
        errorHandler(text.c_str());
}

void Library::warn(const std::string& text)
{
    if (logging())
        log("WARNING: " + text);
    if (warnHandler)
        warnHandler(text.c_str());
}

bool Library::call(wire::Op op, const std::vector<uint8_t>& payload, Reply& reply)
{
    // A missing connection fails silently here; callOpen is the variant that reports it.
    if (!conn)
        return false;
    if (!conn->call(op, payload, reply)) {
        conn.reset();
        error("Communication error: the connection to Ventrix was lost");
        return false;
    }
    if (reply.result == wire::kProbeGone) {
        conn.reset();
        error("Ventrix is not responding (USB connection lost)");
        return false;
    }
    return true;
}

bool Library::callOpen(wire::Op op, const std::vector<uint8_t>& payload, Reply& reply)
{
    if (!conn) {
        error("Ventrix is not connected");
        return false;
    }
    return call(op, payload, reply);
}

}  // namespace ventrix::client
