#pragma once

// The shared constant tables are built before every other static object of the deliverable they
// are linked into, so that code which runs during static initialisation (catalogues, parameter
// vocabularies) may already read them. Within one source file they are built in the order written.
#define KV_TABLE_INIT __attribute__((init_priority(200)))
