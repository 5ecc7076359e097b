// The document/view framework. A document holds the modified flag, path name and title, the list
// of attached views and the hooks a concrete document overrides; a view is one window's look at a
// document, reading it and redrawing from it; the frame around a view (a child window in the
// application, a plain record headless) carries its title. One unit, because the two keep one
// link between them in step: whichever is destroyed first unhooks itself from the other.
#pragma once

#include <string>
#include <vector>

#include "framework/command_target.h"
#include "framework/services.h"

namespace korvanel {

class Document;

enum class ViewKind { Image, Table, ThreeD };

class Frame {
 public:
  virtual ~Frame() = default;
  virtual void SetTitle(const std::string& title) = 0;
};

class View : public CommandTarget {
 public:
  explicit View(ViewKind kind) : kind_(kind) {}
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  ViewKind kind() const { return kind_; }
  Document* GetDocument() const { return document_; }

  // First drawing after the view joined its document and frame.
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0); }
  // The document changed; hint 0 means redraw everything.
  virtual void OnUpdate(View* /*sender*/, long /*hint*/) {}

  void SetFrame(Frame* frame) { frame_ = frame; }
  void SetFrameTitle(const std::string& title);
  const std::string& frameTitle() const { return frameTitle_; }

 private:
  friend class Document;

  ViewKind kind_;
  Document* document_ = nullptr;
  Frame* frame_ = nullptr;
  std::string frameTitle_;
};

class Document : public CommandTarget {
 public:
  explicit Document(const Services& services) : services_(services) {}
  ~Document() override;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const Services& services() const { return services_; }
  Prompts& prompts() const { return services_.prompts; }

  virtual bool IsModified() const { return modified_; }
  virtual void SetModifiedFlag(bool modified = true) { modified_ = modified; }

  const std::string& GetPathName() const { return pathName_; }
  // Sets the path, takes its file name as the title and, when asked, lists it as recent.
  void SetPathName(const std::string& path, bool addToRecentFiles = true);
  const std::string& GetTitle() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }

  // Views in the order they joined; the document does not own them.
  const std::vector<View*>& GetViews() const { return views_; }
  void AddView(View* view);
  void RemoveView(View* view);
  void UpdateAllViews(View* sender, long hint = 0);

  // Opened while another writer holds the file: saving asks for another name.
  bool IsReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  // Hooks: the framework abandons a new or opened document whose hook returns false.
  virtual bool OnNewDocument();
  virtual bool OnOpenDocument(const std::string& path);
  virtual bool OnSaveDocument(const std::string& path);
  virtual void OnChangedViewList() {}

 private:
  Services services_;
  bool modified_ = false;
  bool readOnly_ = false;
  std::string pathName_;
  std::string title_;
  std::vector<View*> views_;
};

}  // namespace korvanel
