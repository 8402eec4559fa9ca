#include <csignal>
#include <cstdio>

#include "app/driver.hpp"

int main(int argc, char** argv) {
  // The exit status is 0 in every case, also when whoever reads our one line
  // has gone away: the write then fails quietly instead of killing us.
  std::signal(SIGPIPE, SIG_IGN);
  return mstweight::runMstweight(argc, argv, stdout);
}
