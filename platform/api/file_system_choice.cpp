/*
 * Keeps the chosen file system in one global pointer, and RealFileSystem is used whenever none is
 * set.
 */
#include "file_system_choice.h"

namespace tvx {
namespace {
FileSystem* chosen = nullptr;
}  // namespace

FileSystem& ToolboxFileSystem() { return chosen != nullptr ? *chosen : RealFileSystem(); }

void UseToolboxFileSystem(FileSystem* system) { chosen = system; }

}  // namespace tvx
