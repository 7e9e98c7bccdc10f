// Web: the program's HTTP client. One agent per process, named by a fixed
// user-agent text, downloads a URL into a file within a time limit and
// explains every failure in a String. Certificates are always verified.
//
// Result codes of getWebFile:
//   0 downloaded; -2 null agent, URL or path, or negative seconds or size
//   limit; -13 the
//   target file could not be created; -51 bad URL, invalid URL syntax, or
//   invalid request or protocol; -52 host not found, or the connection could
//   not be made; -53 the server answered 404 or 429, or gave an unexpected
//   response; -55 any other failure; -56 timed out.
#pragma once

#include "foundation/Utility.h"

#include <cstdint>

struct Job;
struct String;

struct Web {
  void *owner;                 // the application base
  char userAgent[160];         // "Skylumen/3.11 (<website>)"
  char trustFile[PATH_BUFFER]; // certificates trusted instead of the system's; empty for those
  int sendReceiveMilliseconds; // the longest wait for the server to answer or send more
};

// A new agent, or null after "Could not malloc for Web".
Web *makeWeb(void *owner);

// Frees the agent; null is ignored.
void freeWeb(Web *web);

// Trusts the certificates of the PEM file (a test's own server) instead of
// the system's; null or empty goes back to the system's.
void setWebTrustFile(Web *web, const char *pemFile);

// Non-zero when a network interface other than the loopback is up; -2 for a
// null agent.
int isNetworkAlive(Web *web);

// Downloads url (http or https) with a GET request into the file target,
// within seconds (0: no overall limit), taking at most maxBytes bytes (0: no
// limit; a larger answer fails with -55). When job is given, the download
// stops within a twentieth of a second of the job's being cancelled (-55).
// The file appears only whole: a failed download leaves no file and an
// existing one as it was. Returns 0 or a code above; on failure *message
// (when message is not null) receives a new String saying why, on success
// it is set to null.
int getWebFile(Web *web, const char *url, const char *target, int seconds, int64_t maxBytes,
               const Job *job, String **message);
