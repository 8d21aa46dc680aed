// The browser's fixed service ports held by another user. Agents and controllers that know only
// the fixed port would talk to that user's program (typed text included), so the window says so on
// its notice banner and on standard error, once per holder, instead of moving on in silence.
#pragma once

enum app_port_service { APP_PORT_MCP, APP_PORT_CONTROL };

// After the service could not take its fixed port: looks up who holds it. own_port is where the
// service listens instead (0: nowhere). True when another user holds it (and that was said).
bool app_port_check(app_port_service service, int fixed_port, int own_port);
