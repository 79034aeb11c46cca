#pragma once

// The whole program behind main(): kept in the library so tests can reach it.
int runKorvinet(int argc, char *argv[]);
