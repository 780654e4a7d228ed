#pragma once

#include "RenderOptions.h"

namespace orvex::render
{
// Renders every input of a batch (--out-dir) into the folder, `jobs` files at a time, each by a
// renderer of its own (this program, run with the input, its output and the forwarded
// options), so that one file's failure or crash leaves the others untouched. Prints one line
// per file as it ends (with its warnings or why it failed) and a summary; returns the exit
// code: 0 when every file was rendered, 1 when any failed, 2 for a usage error found before
// starting (two inputs that would write the same output, an output that would overwrite its
// input). SIGINT, SIGTERM and SIGHUP stop every renderer (each leaves no partial file) and end
// the batch with 128 + the signal.
int renderBatch (const RenderOptions& options);
} // namespace orvex::render
