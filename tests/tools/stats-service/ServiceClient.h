// Talking to a running mss-stats from the service tests: reports posted the
// way the installer posts them, and raw sockets for the misbehaving senders.
#pragma once

#include <httplib.h>

#include <string>

#include "support/StatsService.h"

// A report posted to the upload endpoint with a small log; the status, or 0
// when no answer came.
int PostReport(httplib::Client& client, const std::string& json);

httplib::Client UploadClient(const StatsService& service, int readTimeoutSeconds = 10);

// A connected socket to 127.0.0.1:port, or -1.
int ConnectLoopback(int port);
// Whether the peer closes the socket within the time (a read gives its end
// or an error); false when it stays open or sends something instead.
bool ClosedWithin(int fd, int seconds);
// Sends the request text and reads the answer until the peer closes or the
// time is up; the status of the answer, or 0.
int RawRequest(int port, const std::string& request, int seconds);

// The most memory the process has held so far (VmHWM), in bytes.
long PeakMemory(pid_t pid);
