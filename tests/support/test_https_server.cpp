/*
 * Makes a test CA and a server certificate signed by it, then runs a python3 script that serves
 * the www folder over TLS. The script reports its port as a number on stdout, and the constructor
 * blocks until it arrives. Any failure on the way leaves port at 0.
 */
#include "test_https_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

test_https_server::test_https_server(const char *script_name) {
  test_write_file(dir.file("www/.keep"), "");
  test_write_file(dir.file("san.cnf"), "subjectAltName=IP:127.0.0.1\n");
  std::string d = dir.path;
  std::string make =
      "cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
      "-subj /CN=wickpane-test-ca 2>/dev/null && openssl req -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr "
      "-subj /CN=127.0.0.1 2>/dev/null && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
      "-out srv.pem -days 2 -extfile san.cnf 2>/dev/null && echo ok";
  // The shell commands are chained with &&, so "ok" is printed when every openssl step has
  // succeeded.
  if (test_run_command(make).find("ok") == std::string::npos) return;
  int out[2];
  if (pipe(out) != 0) return;
  std::string script = std::string(WICK_SOURCE_DIR) + "/tests/support/" + script_name;
  std::string www = folder(), cert = dir.file("srv.pem"), key = dir.file("srv.key");
  const char *argv[] = {"python3", script.c_str(), www.c_str(), cert.c_str(), key.c_str(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  pid_t p = -1;
  int rc = posix_spawnp(&p, "python3", &fa, nullptr, (char *const *)argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  // With this copy closed, a script that dies early ends the read below instead of blocking it.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return;
  }
  pid = p;
  FILE *f = fdopen(out[0], "r");
  if (f && std::fscanf(f, "%d", &port) != 1) port = 0;
  if (f) std::fclose(f);
}

// This body runs before dir is destroyed, so the server is gone before its folder is removed.
test_https_server::~test_https_server() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}
