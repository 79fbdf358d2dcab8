#include "plugin/JsonConfigFile.h"

#include <io.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "pub/Utils/Handles.h"

namespace {

// Opened in text mode, so that lines end in CR LF on disk.
using Stream = Owned<FILE*, std::fclose>;

JsonTree ReadJsonFile(const std::wstring& path) {
    const Stream file(_wfopen(path.c_str(), L"r"));
    const long size = file ? _filelength(_fileno(file.get())) : -1;
    if (size < 0) {
        return nullptr;
    }
    const auto capacity = static_cast<size_t>(size);
    const std::unique_ptr<char[]> text(new (std::nothrow) char[capacity + 1]);
    if (!text) {
        return nullptr;
    }
    text[std::fread(text.get(), 1, capacity, file.get())] = '\0';
    return JsonTree(cJSON_Parse(text.get()));
}

bool WriteToDisk(const std::wstring& path, const char* text) {
    const Stream file(_wfopen(path.c_str(), L"w"));
    const size_t length = std::strlen(text);
    return file && std::fwrite(text, 1, length, file.get()) == length && std::fflush(file.get()) == 0 &&
           _commit(_fileno(file.get())) == 0;
}

bool IsReadOnly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

void CJsonConfigFile::Load(const std::wstring& path) {
    const CLockGuard lock(m_cs);
    m_strPath = path;
    m_pRoot = ReadJsonFile(path);
}

void CJsonConfigFile::Save() const {
    const CLockGuard lock(m_cs);
    if (!m_pRoot || m_strPath.empty() || IsReadOnly(m_strPath)) {
        return;
    }
    const JsonText text(cJSON_Print(m_pRoot.get()));
    if (!text) {
        return;
    }
    const std::wstring temporary = m_strPath + L".tmp";
    if (!WriteToDisk(temporary, text.get()) ||
        !MoveFileExW(temporary.c_str(), m_strPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
    }
}

void CJsonConfigFile::Release() {
    const CLockGuard lock(m_cs);
    m_pRoot.reset();
}

bool CJsonConfigFile::GetBool(const char* key, bool& flag) const {
    const CLockGuard lock(m_cs);
    const cJSON* item = cJSON_GetObjectItem(m_pRoot.get(), key);
    if (item != nullptr) {
        flag = cJSON_IsTrue(item);
    }
    return item != nullptr;
}

bool CJsonConfigFile::GetString(const char* key, std::string& value) const {
    const CLockGuard lock(m_cs);
    const cJSON* item = cJSON_GetObjectItem(m_pRoot.get(), key);
    if (item != nullptr) {
        value = StringOrEmpty(item);
    }
    return item != nullptr;
}

void CJsonConfigFile::SetBool(const char* key, bool flag) {
    Set(key, JsonTree(cJSON_CreateBool(flag)));
}

void CJsonConfigFile::SetString(const char* key, const char* value) {
    if (value != nullptr) {
        Set(key, JsonTree(cJSON_CreateString(value)));
    }
}

void CJsonConfigFile::Set(const char* key, JsonTree item) {
    if (key == nullptr || !item) {
        return;
    }
    const CLockGuard lock(m_cs);
    if (!cJSON_IsObject(m_pRoot.get())) {
        m_pRoot.reset(cJSON_CreateObject());
    }
    if (cJSON_HasObjectItem(m_pRoot.get(), key)) {
        cJSON_ReplaceItemInObject(m_pRoot.get(), key, item.release());
    } else {
        AddMember(m_pRoot.get(), key, std::move(item));
    }
}
