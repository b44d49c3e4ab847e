#!/bin/sh
# The README's Neovim configuration, as written there, run headless by
# Debian's Neovim against langserver on the sample project: the client
# starts at the project root (found from src/Greeter.php), initializes and
# answers a request.
# Usage: neovim_readme_check.sh README LANGSERVER PROJECT
set -eu
readme=$1 server=$2 project=$3
command -v nvim >/dev/null || { echo "neovim_readme_check: nvim is not installed" >&2; exit 1; }
work=$(mktemp -d)
# The server may still be writing its cache into the folder as Neovim ends:
# the removal is tried again, and its failure never decides the result.
trap 'rc=$?; for i in 1 2 3 4 5; do rm -rf "$work" 2>/dev/null && break; sleep 1; done; exit $rc' EXIT
# The lua block of the Editors section, with this build's program and version.
awk '/^## Editors/ { editors = 1 } editors && /^```lua$/ { take = 1; next }
     take && /^```$/ { exit } take { print }' "$readme" > "$work/readme.lua"
[ -s "$work/readme.lua" ] || { echo "neovim_readme_check: no lua block in $readme" >&2; exit 1; }
version=$(cat "$server.version")
sed -e "s|'/path/to/phpQuenrix/build/release/bin/langserver'|'$server'|" \
    -e "s|extensionVersion = '[^']*'|extensionVersion = '$version'|" \
    "$work/readme.lua" > "$work/init.lua"
cat > "$work/driver.lua" <<LUA
local out = io.open('$work/result.txt', 'w')
local function finish(text)
  out:write(text .. '\n')
  out:close()
  vim.cmd('qa!')
end
local client
local ready = vim.wait(30000, function()
  for _, c in pairs(vim.lsp.buf_get_clients(0)) do
    if c.initialized then client = c return true end
  end
  return false
end, 50)
if not ready then return finish('no initialized client') end
local answer = client.request_sync('shutdown', nil, 20000, 0)
if not answer or answer.err then return finish('shutdown failed: ' .. vim.inspect(answer)) end
local caps = client.server_capabilities or {}
finish('root=' .. client.config.root_dir .. ' name=' .. client.name ..
       ' sync=' .. vim.inspect(caps.textDocumentSync ~= nil) .. ' shutdown=ok')
LUA
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
  XDG_CACHE_HOME="$work/cache" PHPQUENRIX_CACHE_DIR="$work/phpq-cache"
cd "$project"
timeout 90 nvim --headless -i NONE -u "$work/init.lua" -c "luafile $work/driver.lua" \
  src/Greeter.php > "$work/nvim.log" 2>&1 || true
result=$(cat "$work/result.txt" 2>/dev/null || echo "no result")
case "$result" in
  "root=$project name=phpquenrix sync=true shutdown=ok") echo "neovim_readme_check: ok: $result" ;;
  *) echo "neovim_readme_check: $result" >&2; cat "$work/nvim.log" >&2; exit 1 ;;
esac
