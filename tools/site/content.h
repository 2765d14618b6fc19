#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "faults.h"

namespace site {

struct Article {
  Json entry;  // id, title, category (may be absent), created, excerpt, url
  std::string html;
};

struct WikiPage {
  std::string slug;
  std::string title;
  std::string catSlug;
  std::string catName;
  std::string html;
};

// Everything the site shows, read once at start-up from the content folder.
struct SiteContent {
  std::vector<Article> articles;  // newest first
  Json wikiCategories;            // the index as the wiki API sends it
  std::vector<WikiPage> wikiPages;  // in reading order: the order the wiki tree shows them
  std::string rulesHtml;
  std::string mapHtml;  // holds {{MODE}}: "embed" or "full"
  std::string latestManifest;
  std::filesystem::path publicFolder;  // images and other plain files
};

// Throws std::runtime_error naming the file that is missing or broken.
SiteContent load_content(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& manifest);

std::string read_whole_file(const std::filesystem::path& file);

}  // namespace site
