#pragma once

#include <memory>

#include "editor/DelaysEditor.h"
#include "processor/DelaysAudioProcessor.h"

// The processor's editor opened the way a host window opens it, and handed back to the
// processor before it is deleted, as the window does when it closes.
class OpenEditor
{
public:
    explicit OpenEditor (DelaysAudioProcessor& p)
        : processor (p), editor (dynamic_cast<DelaysEditor*> (p.createEditorIfNeeded()))
    {
    }

    ~OpenEditor() { close(); }

    void close()
    {
        if (editor == nullptr)
            return;
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    DelaysEditor* operator->() const noexcept { return editor.get(); }
    DelaysEditor& operator*() const noexcept { return *editor; }
    DelaysEditor* get() const noexcept { return editor.get(); }

private:
    DelaysAudioProcessor& processor;
    std::unique_ptr<DelaysEditor> editor;
};
