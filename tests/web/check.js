// SPDX-License-Identifier: MIT
// Reads each case of /cases.json with the browser's inflater and the script one, and posts to
// /results, per case and inflater, the tree's projection (with each image's SHA-256) or the
// error's id and text.
"use strict";

async function sha256(bytes)
{
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
    return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
}

async function readCase(bytes, inflate)
{
    try {
        const tree = await Quillmap.readContainer(bytes, {inflate});
        const projection = Quillmap.project(tree);
        for (let i = 0; i < tree.images.length; i++)
            projection.images[i].sha256 = await sha256(tree.images[i].bytes);
        return {ok : true, tree : projection};
    } catch (e) {
        if (e instanceof Quillmap.QuillmapError)
            return {ok : false, id : e.id, message : e.message};
        return {ok : false, id : null, message : String(e && e.stack || e)};
    }
}

async function run()
{
    const cases = await (await fetch("/cases.json")).json();
    const results = [];
    for (const c of cases) {
        const bytes = new Uint8Array(await (await fetch(c.url)).arrayBuffer());
        const started = performance.now();
        const native = await readCase(bytes, "native");
        const middle = performance.now();
        const script = await readCase(bytes, "script");
        results.push({
            name : c.name,
            native,
            script,
            ms : {native : middle - started, script : performance.now() - middle}
        });
    }
    await fetch("/results", {method : "POST", body : JSON.stringify(results)});
}

run().catch((e) =>
                fetch("/results", {method : "POST", body : JSON.stringify({failed : String(e)})}));
