#pragma once

// Marks the few symbols a shared deliverable exports (everything else is hidden).
#define KV_EXPORT __attribute__((visibility("default")))
