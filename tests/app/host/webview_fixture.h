// The page-host fixture of tests/support/test_webview.h under the names the host tests use.
#pragma once
#include "test_webview.h"

using host_fixture = webview_host_fixture;
#define LOAD(u) WEBVIEW_LOAD(u)
